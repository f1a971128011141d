// Deep links of the "tamsel" scheme as the page receives them: the links queued in
// PendingLinks are taken once and each is resolved against the open vault into an
// OpenLink — a note (optionally at a line or heading), a folder, a search, or the reason
// the link is refused.
//
//   tamsel://open?note={rel}[&line={n} | &heading={text}]
//   tamsel://open?folder={rel}
//   tamsel://search?q={text}
//
// Parameters are form-urlencoded; note and folder paths are relative to the notes folder
// ("/" at either end ignored, ".md" optional for notes) and must stay inside the vault on
// disk, since a link can come from any program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/vault_records.h"
#include "shell/app_state.h"

namespace tamsel::shell {

// A URL as a deep link uses it: parsed by GLib's GUri after the URL standard's clean-up of
// the input (controls and spaces at the ends, tabs and line breaks anywhere, are dropped).
struct LinkUrl {
  std::string scheme;               // lower case
  std::optional<std::string> host;  // none without "//"; letter case kept
  std::string query;                // still encoded, without "?"; empty when there is none
  std::string text;                 // the URL's text form ("TAMSEL://x" is "tamsel://x")
};
// None when the text is not a URL.
std::optional<LinkUrl> parse_link_url(std::string_view text);

// The longest link text examined, in bytes.
inline constexpr std::size_t kMaxDeepLinkBytes = 2048;

// What the link asks for in the vault at `root`, or why it is refused.
OpenLink resolve_deep_link(const std::filesystem::path& root, std::string_view link);

// Empties the pending list and resolves each link, in arrival order, against the open
// vault; with no vault open each is refused with "open a vault first". Never fails.
std::vector<OpenLink> take_open_links(const AppState& state, PendingLinks& pending);

}  // namespace tamsel::shell
