/*
 * Turns the text of a deep link into an OpenLink. The link is cleaned and parsed as a URL, its
 * query is decoded into pairs, and the pairs are checked before a search, folder or note is built
 * from them. Every refusal is a value of kind Invalid with a reason, and the checks run in a fixed
 * order, so a link with several faults reports the first one met. Queued links are taken out under
 * the queue's lock and resolved after it is released.
 */
#include "shell/open_links.h"

#include <glib.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/text.h"
#include "base/unicode.h"
#include "markdown/sections.h"
#include "platform/fs.h"
#include "search/vault_search.h"
#include "vault_store/notes.h"
#include "vault_store/paths.h"

namespace tamsel::shell {

namespace fs = std::filesystem;

namespace {

// Code points an opaque host may not hold that GUri lets through (those that end the host
// are handled by GUri itself).
constexpr bool is_forbidden_in_host(char c) {
  switch (c) {
    case ' ': case '<': case '>': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
      // controls.
      return static_cast<unsigned char>(c) < 0x20;
  }
}

// Lets the unique_ptr drop its GUri reference on every return path of the parser.
struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

}  // namespace

std::optional<LinkUrl> parse_link_url(std::string_view raw) {
  // The URL standard's clean-up of the input: controls and spaces at either end go, and
  // tabs and line breaks anywhere.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  // Tabs and line breaks must go before parsing, so that "li\tne=3" is read as the parameter
  // "line".
  std::string input;
  input.reserve(raw.size());
  for (const char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  }

  // Strict parsing with the components left encoded: the query is decoded as a form
  // below, and the host keeps its letter case (the action is compared exactly). GUri's
  // relaxed mode is not used: it splits "host;path" and then cannot write the URL back.
  GError* error = nullptr;
  const std::unique_ptr<GUri, UriUnref> uri(
      g_uri_parse(input.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), &error));
  // Text without a scheme, a port such as ":x" and a broken escape such as "%zz" all end here.
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  LinkUrl url;
  url.scheme = g_uri_get_scheme(uri.get());  // lower case
  if (const char* host = g_uri_get_host(uri.get())) {
    url.host = host;
    for (const char c : *url.host) {
      if (is_forbidden_in_host(c)) return std::nullopt;
    }
  }
  if (const char* query = g_uri_get_query(uri.get())) url.query = query;
  char* text = g_uri_to_string(uri.get());
  if (text == nullptr) return std::nullopt;
  // The text is copied first because the string from GLib belongs to this function and is freed
  // next.
  url.text = text;
  g_free(text);
  return url;
}

namespace {

// The query as application/x-www-form-urlencoded name/value pairs, in order.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Plus signs become spaces before the percent-decoding, so an encoded plus survives: "2+" gives
  // "2 ", while "%2B2" gives "+2".
  auto decode = [](std::string_view part) {
    std::string spaced(part);
    for (char& c : spaced) {
      if (c == '+') c = ' ';
    }
    return text::percent_decode(spaced);
  };
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    // With no "&" left the rest becomes empty, which ends the loop after this item.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    // Only the first "=" splits, so "q=a=b" has the value "a=b"; a name without "=" gets an empty
    // value.
    pairs.emplace_back(decode(item.substr(0, eq)),
                       eq == std::string_view::npos ? std::string() : decode(item.substr(eq + 1)));
  }
  return pairs;
}

std::optional<std::string> query_param(const std::vector<std::pair<std::string, std::string>>& pairs,
                                       std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string_view trim_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

OpenLink invalid(std::string reason) {
  OpenLink link;
  link.kind = OpenLink::Kind::Invalid;
  link.reason = std::move(reason);
  return link;
}

// "+"? digits, fitting in 64 bits.
std::optional<std::uint64_t> parse_line_number(std::string_view text) {
  // The sign is dropped here because std::from_chars does not accept a leading plus.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (!text::is_ascii_digit(c)) return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits can still overflow: 18446744073709551616 is one more than 64 bits hold, and from_chars
  // reports it as out of range.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool ends_with_md(std::string_view path) {
  if (path.size() < 3) return false;
  const std::string_view tail = path.substr(path.size() - 3);
  return tail[0] == '.' && text::ascii_lower(tail[1]) == 'm' && text::ascii_lower(tail[2]) == 'd';
}

OpenLink resolve_open_target(const fs::path& root, std::string_view note, const std::optional<std::string>& line,
                             const std::optional<std::string>& heading) {
  const std::string rel = ends_with_md(note) ? std::string(note) : std::string(note) + ".md";
  std::optional<std::string> text;
  // The containment check comes before the read, so a note outside the vault is never opened and
  // gets the same refusal as a missing one.
  if (vault_store::is_inside_vault(root, rel)) {
    if (auto read = vault_store::vault_read_note(root, rel)) text = std::move(*read);
  }
  if (!text) return invalid("no note " + rel + " in this vault");
  if (line && heading) return invalid("give line or heading, not both");

  OpenLink link;
  link.kind = OpenLink::Kind::Note;
  link.rel = rel;
  if (line) {
    const std::optional<std::uint64_t> number = parse_line_number(*line);
    if (!number) return invalid("line must be a number");
    const std::vector<std::string_view> pieces = text::split_at_newlines(*text);
    // Line numbers count from 1, and 0 is taken as the first line too. In a note of three pieces,
    // 3 gives index 2, while 4 gives index 3 and is refused.
    const std::uint64_t index = *number == 0 ? 0 : *number - 1;
    if (index >= pieces.size()) return invalid(rel + " has no line " + std::to_string(*number));
    std::string stripped = strip_line_markers(pieces[index]);
    // A line with nothing left after its markers sets no text, and the link still opens the note.
    if (!stripped.empty()) link.text = std::move(stripped);
  } else if (heading) {
    const auto found = find_heading(parse_outline(*text), *heading, std::nullopt);
    if (!found) return invalid("no heading " + *heading + " in " + rel);
    // The title comes from the note, not from the link: a request for "# app" returns "App".
    link.text = found->title;
  }
  return link;
}

}  // namespace

OpenLink resolve_deep_link(const fs::path& root, std::string_view link_text) {
  // Counts the raw bytes, before any clean-up, so an overlong link is refused without being
  // parsed.
  if (link_text.size() > kMaxDeepLinkBytes) return invalid("the link is too long");
  const std::optional<LinkUrl> url = parse_link_url(link_text);
  if (!url) return invalid("not a link");
  if (url->scheme != "tamsel") return invalid("not a tamsel:// link");

  const auto pairs = form_pairs(url->query);
  // Names are compared after decoding. Without this check query_param would return the first value
  // of a repeated name and silently drop the others.
  std::set<std::string, std::less<>> seen;
  for (const auto& pair : pairs) {
    if (!seen.insert(pair.first).second) return invalid(pair.first + " is given twice");
  }

  // A missing host equals neither word, so "tamsel:open?note=a" is refused as an unknown action.
  // The comparison is exact, which refuses "OPEN" as well.
  const bool open = url->host == "open";
  const bool search = url->host == "search";
  if (!open && !search) return invalid("unknown action (open or search)");
  for (const auto& pair : pairs) {
    const std::string& name = pair.first;
    const bool allowed = open ? (name == "note" || name == "line" || name == "heading" || name == "folder")
                              : name == "q";
    if (!allowed) return invalid("unknown parameter " + name);
  }

  if (search) {
    const std::string q = query_param(pairs, "q").value_or("");
    const std::string_view trimmed = unicode::trim(q);
    // The limit counts characters, not bytes, and applies after trimming. The trimmed view points
    // into q, so the result takes its own copy.
    if (trimmed.empty() || unicode::char_count(trimmed) > 200) return invalid("q must be 1–200 characters");
    OpenLink result;
    result.kind = OpenLink::Kind::Search;
    result.query = std::string(trimmed);
    return result;
  }

  const std::optional<std::string> note = query_param(pairs, "note");
  const std::optional<std::string> folder = query_param(pairs, "folder");
  // Equal means both were given or neither was. Presence is what counts, so "folder=" with an
  // empty value is still a folder link.
  if (note.has_value() == folder.has_value()) return invalid("give one note or one folder");

  if (folder) {
    const std::string rel(trim_slashes(*folder));
    OpenLink result;
    result.kind = OpenLink::Kind::Folder;
    // Nothing left after trimming stands for the notes folder itself, which is returned without a
    // look at the disk.
    if (rel.empty()) return result;
    const auto path = vault_store::resolve_rel(root, rel);
    // The order matters: the path is dereferenced only once it has resolved.
    if (!path || !platform::is_folder(*path) || !vault_store::is_inside_vault(root, rel)) {
      return invalid("no folder " + rel + " in this vault");
    }
    result.rel = rel;
    return result;
  }
  return resolve_open_target(root, trim_slashes(*note), query_param(pairs, "line"), query_param(pairs, "heading"));
}

std::vector<OpenLink> take_open_links(const AppState& state, PendingLinks& pending) {
  std::vector<std::string> links;
  {
    std::lock_guard lock(pending.mutex);
    // Swapping keeps the lock short: no file is read while it is held, and a link queued meanwhile
    // waits for the next call.
    links.swap(pending.links);
  }
  const auto root = state.vault_root();
  std::vector<OpenLink> resolved;
  resolved.reserve(links.size());
  for (const std::string& link : links) {
    // Each link yields one entry, refused or not, so the results match the queue in number and
    // order.
    resolved.push_back(root ? resolve_deep_link(*root, link) : invalid("open a vault first"));
  }
  return resolved;
}

}  // namespace tamsel::shell
