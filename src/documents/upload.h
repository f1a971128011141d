// Uploading an image through the user's own command: the command line saved in the settings
// is run once per image with the image file's path and prints where the image now lives.
//
// The image is written to a file of its own in a private temporary folder (mode 0700, made
// fresh for each upload and removed with everything in it whatever happens). The command
// runs as `/bin/sh -c '<command> "$1"' sh <path>`: the path reaches the shell as an
// argument and is never read as shell syntax. The command and everything it starts form a
// process group of their own, killed as a whole when the time limit passes. The answer is
// the last web address the command printed.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/user_dirs.h"

namespace tamsel::upload {

// How many characters (Unicode scalar values) of each output stream are looked at.
inline constexpr std::size_t kOutputLimit = 20000;
// The types an image may be uploaded as.
inline constexpr std::string_view kImageExtensions[] = {"png", "jpg", "jpeg", "gif", "webp", "svg"};

struct UploadOptions {
  // The environment: TMPDIR names the folder the private temporary folder is made in
  // (/tmp when unset or empty).
  platform::Env env;
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

// Uploads the base64 image `data` (a whole data URL serves too) as an image of type
// `extension` with `command`. Fails, before anything is written, with InvalidInput
// "no upload command is configured" (blank command), "invalid base64 image", or
// "unsupported image type: {ext}" (ext without leading dots, lower-cased, not one of
// kImageExtensions); then Io when the temporary file cannot be made; Network "failed to
// run upload command: {}", "upload timed out after {n}s", "upload command failed (exit
// {code}): {first line of standard error, else of standard output}", or "upload command
// printed no image URL — check that it prints the hosted URL on success".
Result<std::string> run_upload_command(std::string_view data, std::string_view extension, std::string_view command,
                                       const UploadOptions& options);

// The last word of the output that, with leading characters other than letters, digits and
// "[" dropped and cut before its first '"', "'", ")" or "]", starts with "http://" or
// "https://"; lines and words looked at from the last to the first.
std::optional<std::string> find_upload_url(std::string_view text);

// The output as text (invalid UTF-8 replaced), cut to its first kOutputLimit characters
// with "…[truncated]" appended when it is longer.
std::string limit_output(std::string_view bytes);

}  // namespace tamsel::upload
