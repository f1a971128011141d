// Images kept in the vault's asset folder ".tamsel/assets", and the base64 coding of
// image bytes.
//
// Pasted and dropped images are saved from base64 text (a data URL's payload or bare
// base64) under a random UUID name with their extension. Assets that no note, history
// snapshot or template refers to with a link through "assets/" any more, and that are
// older than ten minutes, are listed as unused, largest first; the user picks which of
// them go to the recycle bin. Images pasted into a Markdown file outside the vault go to
// an "assets" folder beside that file.
//
// Also here: the two small text helpers the import uses for attachment names and fences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/clock.h"
#include "records/vault_records.h"

namespace tamsel::assets {

// The longest base64 text accepted, a data-URL prefix included: the base64 length of the
// largest whole number of 3-byte groups within 20 MiB.
inline constexpr std::size_t kMaxImageTextBytes = 27962024;
// An unreferenced asset younger than this (by its creation time) may be in a note that
// has not been saved yet, so it is not offered for removal.
inline constexpr std::int64_t kMinUnusedAgeMs = 600000;

// root/".tamsel"/"assets".
std::filesystem::path assets_dir(const std::filesystem::path& root);

// Decodes the text into `folder`/"{uuid}.{ext}" and answers that path. Checks, in order:
// the extension without leading dots, lower-cased, must be png, jpg, jpeg, gif, webp or
// svg (InvalidInput "unsupported image type: {ext}"); the text may be at most
// kMaxImageTextBytes long (InvalidInput "image exceeds the 20/20 MB limit"); it must
// decode (base64_decode). Io when the folder or the file cannot be written; a file that
// fails half-way is removed.
Result<std::filesystem::path> write_image_file(const std::filesystem::path& folder, std::string_view text,
                                               std::string_view extension);

// write_image_file into the "assets" folder beside the Markdown file `file`. InvalidPath
// with the path's text when it has no parent.
Result<std::filesystem::path> save_external_image_file(const std::filesystem::path& file, std::string_view text,
                                                       std::string_view extension);

// The bytes of base64 text: only the part after the last "," counts (a data URL's
// payload); tabs, line feeds, form feeds, carriage returns, spaces and "=" are skipped
// wherever they stand; bits left over at the end are dropped. InvalidInput
// "invalid base64 image" for any other character outside the alphabet.
Result<std::string> base64_decode(std::string_view text);
// Standard base64 (RFC 4648) with "=" padding and no line breaks.
std::string base64_encode(std::string_view bytes);

// Adds to `names` every asset file name the text refers to: the percent-decoded name after
// each "assets/", up to a character that cannot stand in a link destination, when it holds
// a "." and no "/" or "\".
void scan_asset_refs(std::string_view text, std::set<std::string>& names);
// scan_asset_refs over every ".md" file below `folder` (names beginning with "." left
// out). A folder that cannot be listed adds nothing; a file that cannot be read as UTF-8
// text fails the whole walk with Io.
Result<void> collect_asset_refs(const std::filesystem::path& folder, std::set<std::string>& names);
// The same over every snapshot file (a name that is a decimal timestamp) below the
// history folder `folder`.
Result<void> collect_history_asset_refs(const std::filesystem::path& folder, std::set<std::string>& names);

// The regular files of the asset folder that nothing refers to and that were created at
// least kMinUnusedAgeMs before `now_ms` (or after it), largest first. Fails with the first
// failure of the reference walks.
Result<std::vector<UnusedAsset>> find_unused_assets(const std::filesystem::path& root, std::int64_t now_ms);

// Moves one file to the recycle bin.
using TrashFile = std::function<Result<void>(const std::filesystem::path&)>;
// The system's recycle bin; Other "trash: {}" with its message when it refuses.
Result<void> move_to_system_trash(const std::filesystem::path& path);

// Moves each requested name that is unused now (find_unused_assets at clock.now_ms()) and
// is a plain file name of a regular file in the asset folder to the recycle bin, answering
// how many moves succeeded. Other names, and failed moves, are passed over silently.
Result<std::uint64_t> trash_unused_assets(const std::filesystem::path& root, const std::vector<std::string>& names,
                                          const platform::Clock& clock,
                                          const TrashFile& trash = move_to_system_trash);

// Every character that is not alphanumeric (Unicode letters and numbers) or ".", "_" or
// "-" becomes "-": the names of attachments the import copies into the asset folder.
std::string dash_unsafe_chars(std::string_view text);
// The run of `c` at the start of the text ("" when it does not begin with `c`): the
// opening run of backquotes or tildes of a fence line.
std::string leading_char_run(std::string_view text, char32_t c);

}  // namespace tamsel::assets
