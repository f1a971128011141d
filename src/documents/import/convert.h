// Rewriting the links of one note brought in from another note application.
//
// Other applications link notes by name ("[[Note]]"), embed images by file name
// ("![[photo.png]]") and write Markdown links relative to the note's own folder. Here a note
// links to another by its rel, percent-encoded, and shows an image of the asset folder as
// ".tamsel/assets/{name}". convert_imported_note rewrites every wiki link, embed and
// Markdown link or image whose target the caller's LinkResolver matches, copies everything
// else byte for byte, and counts the wiki links and embeds that matched nothing. Fenced code
// blocks and code spans are left alone. It reads no file and never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel::documents {

// Where one imported note was written: its rel ('/'-separated, ending in ".md") and the name
// shown for it.
struct NoteTarget {
  std::string rel;
  std::string title;
  friend bool operator==(const NoteTarget&, const NoteTarget&) = default;
};

// The caller's answer to "what does this target name?". Each operation answers null when
// the target names nothing; what it points to lives as long as the resolver.
class LinkResolver {
 public:
  // Wiki links and note embeds: a note named by its name or path inside the import.
  virtual const NoteTarget* resolve_note_by_name(std::string_view target) const = 0;
  // Markdown links to ".md" files, relative to the note's folder.
  virtual const NoteTarget* resolve_note(std::string_view target) const = 0;
  // Image embeds and Markdown images: the image's file name in the asset folder.
  virtual const std::string* resolve_attachment(std::string_view target) const = 0;

 protected:
  ~LinkResolver() = default;
};

struct ConvertedNote {
  std::string text;
  std::uint64_t unresolved = 0;  // wiki links and embeds that named nothing
};

ConvertedNote convert_imported_note(std::string_view text, const LinkResolver& resolver);

// The Markdown link that replaces the wiki link with the inner text `inner` (between "[[" and
// "]]"), or none when the link stays as written; a link whose target names nothing adds 1
// to `unresolved`.
std::optional<std::string> convert_wiki_link(std::string_view inner, const LinkResolver& resolver, std::uint64_t& unresolved);

// Each '/'-separated segment through percent_encode_uri_segment.
std::string encode_asset_link_path(std::string_view path);
// ASCII letters, digits and -_.!~*';,@&=+$ kept; every other byte as "%XX" (upper case).
std::string percent_encode_uri_segment(std::string_view text);
// Every "%XX" decoded; the text unchanged when the bytes so made are not valid UTF-8.
std::string import_percent_decode(std::string_view text);
// Whether the text after the last '.' is png, jpg, gif, svg, bmp, jpeg, webp or avif (any
// ASCII case).
bool is_image_extension(std::string_view name);

}  // namespace tamsel::documents
