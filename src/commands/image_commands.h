// The page's commands for pictures: save a pasted image into the vault's asset folder, list
// and trash the assets nothing refers to, read any image source into a data URL, save a
// copy where the user chooses, and open a local image in the desktop's viewer.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply save_image_asset(const Call& call);
Reply list_unused_assets(const Call& call);
Reply trash_assets(const Call& call);
Reply open_local_image(const Call& call);
Reply read_image(const Call& call);
Reply save_image_as(const Call& call);

}  // namespace tamsel::commands
