// The print and PDF commands: the exchange between the main window, the print window and
// the back end that prints a note, exports it as a stand-alone HTML file or copies it as
// rich text (documents/print_jobs.h does the work), and the stored paper and margins that
// the print dialog starts from.
//
// The folder from which an export inlines pictures comes from the page, so it is checked
// first: only the open vault's root or the folder of an authorised outside note is
// accepted; any other is refused before a dialog opens or a job is stored.
#pragma once

#include <filesystem>

#include "commands/call.h"

namespace tamsel::commands {

Reply start_print_export(const Call& call);
Reply current_print_job(const Call& call);
Reply print_view_ready(const Call& call);
Reply hide_print_window(const Call& call);
Reply get_pdf_settings(const Call& call);
Reply set_pdf_settings(const Call& call);

// Remembers a file an export wrote in ExportedFiles, so that reveal_export may show it.
void record_export(const AppHandle& app, const std::filesystem::path& path);

}  // namespace tamsel::commands
