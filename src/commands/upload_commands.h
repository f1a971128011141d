// The commands of image upload: reading and saving the upload setting, and uploading one
// image with the user's command (documents/upload.h runs it). None needs an open vault.
//
// upload_image runs only the command saved in the settings. A command line sent with the
// call is taken only from the settings window's check of the command the user has just
// saved, that is when the call comes from the "settings" window and the text equals the
// saved command once both are trimmed; any other is ignored, and the saved command runs
// when the upload mode is custom, else the call fails with "upload service is off".
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

// The settings' ImageUpload (defaults without a readable settings file); never fails.
Reply get_image_upload(const Call& call);
// Saves `upload` with its command trimmed; null or the save's error.
Reply set_image_upload(const Call& call);
// The hosted image's address as a JSON string; an exception of the upload answers Network
// "upload task failed: {}".
Reply upload_image(const Call& call);

}  // namespace tamsel::commands
