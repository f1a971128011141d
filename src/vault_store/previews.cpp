/*
 * Turns the raw bytes of notes into short plain heads. Each rel is resolved to a path and a
 * bounded prefix is read; the prefix then loses its front matter and leading line breaks and is
 * cut by characters. UTF-8 repair comes first, so the later steps work on well-formed text.
 */
#include "vault_store/previews.h"

#include "platform/file_io.h"
#include "base/unicode.h"
#include "vault_store/paths.h"

namespace tamsel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The body of a text: after its front matter when a "---" line opens it and a later "---"
// line (trailing white space aside) closes it; the whole text otherwise.
std::string_view body_of(std::string_view text) {
  std::size_t pos;
  if (text.starts_with("---\n")) {
    // Starting past the opening line keeps it from being taken for its own closing line.
    pos = 4;
  } else if (text.starts_with("---\r\n")) {
    pos = 5;
  } else {
    return text;
  }
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    // The slice still holds its line break, which trim_end removes with trailing blanks: "---
    // \r\n" closes, " ---" does not.
    if (unicode::trim_end(text.substr(pos, end - pos)) == "---") return text.substr(end);
    pos = end;
  }
  return text;
}

}  // namespace

std::string note_head_text(std::string_view bytes) {
  const std::string text = unicode::repair_utf8(bytes);
  std::string_view body = body_of(text);
  while (!body.empty() && (body.front() == '\r' || body.front() == '\n')) body.remove_prefix(1);

  std::string head;
  std::size_t pos = 0;
  // Counts decoded characters, not bytes, so 2400 two-byte letters give a head of 4800 bytes.
  for (std::size_t taken = 0; taken < kNoteHeadChars && pos < body.size(); ++taken) {
    const char32_t cp = unicode::decode_next(body, pos);
    if (cp != kReplacement) unicode::append_utf8(head, cp);
  }
  return head;
}

std::vector<NoteHead> read_note_heads(const std::filesystem::path& root, const std::vector<std::string>& rels) {
  std::vector<NoteHead> heads;
  for (const std::string& rel : rels) {
    const Result<std::filesystem::path> path = vault_store::resolve_rel(root, rel);
    if (!path) continue;
    const Result<std::string> bytes = platform::read_file_prefix(*path, kNoteHeadBytes);
    if (!bytes) continue;
    heads.push_back(NoteHead{rel, note_head_text(*bytes)});
  }
  return heads;
}

}  // namespace tamsel
