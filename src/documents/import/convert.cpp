/*
 * Rewrites the links of one note in a single forward pass. convert_imported_note cuts the text
 * into lines and remembers an open fence; lines outside fences go to one LineConverter, which
 * appends to the result's text and raises its counter. Wiki links and note embeds both go through
 * convert_wiki_link, while Markdown links are checked in full before anything is written. A rule
 * that does not complete leaves its characters as they were. Output is not scanned again, so a
 * link made here cannot be converted twice.
 */
#include "documents/import/convert.h"

#include <array>

#include "base/text.h"
#include "base/unicode.h"
#include "vault_store/assets.h"

namespace tamsel::documents {

namespace {

constexpr std::string_view kAssetFolder = ".tamsel/assets";

// Parentheses, '/', '#' and '%' are left out on purpose of the syntax: a bare ')' would end a link
// destination early. "A (1)" becomes "A%20%281%29".
bool keeps_unencoded(char c) {
  constexpr std::string_view kKept = "-_.!~*';,@&=+$";
  return text::is_ascii_alnum(c) || kKept.find(c) != std::string_view::npos;
}

bool ends_with_md_ci(std::string_view path) {
  if (path.size() < 3) return false;
  const std::string_view tail = path.substr(path.size() - 3);
  return tail[0] == '.' && text::ascii_lower(tail[1]) == 'm' && text::ascii_lower(tail[2]) == 'd';
}

// A destination that names a scheme ("https:", "note:", also a drive letter "C:").
bool has_scheme(std::string_view dest) {
  const std::size_t colon = dest.find(':');
  if (colon == std::string_view::npos || colon == 0 || !text::is_ascii_letter(dest[0])) return false;
  for (const char c : dest.substr(0, colon)) {
    if (!text::is_ascii_alnum(c) && c != '+' && c != '.' && c != '-') return false;
  }
  return true;
}

// The end of a destination written without angle brackets: the first white-space character
// (Unicode White_Space) or ')' from `pos`.
std::size_t destination_end(std::string_view line, std::size_t pos) {
  while (pos < line.size()) {
    const unsigned char c = static_cast<unsigned char>(line[pos]);
    if (c == ')') return pos;
    if (c < 0x80) {
      if (unicode::is_white_space(c)) return pos;
      ++pos;
      continue;
    }
    // A byte of 0x80 or more belongs to a longer sequence, so the whole character is decoded:
    // U+3000 ends a destination as a space does. `pos` moves only after the test, so the answer
    // points at the white space, not behind it.
    std::size_t next = pos;
    if (unicode::is_white_space(unicode::decode_next(line, next))) return pos;
    pos = next;
  }
  return pos;
}

// A bare ']' in an alias or title would end the link text too soon: "a [b] c" goes out as "a \[b\]
// c".
std::string escape_brackets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '[' || c == ']') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The name goes in without percent-encoding, unlike a note's rel, so the resolver has to answer
// names that can stand in a link destination as they are.
std::string asset_destination(const std::string& asset) {
  std::string out(kAssetFolder);
  out.push_back('/');
  out += asset;
  return out;
}

// Keeps nothing between lines except the output and the counter. Each rule that completes writes
// its own output and answers the position after what it consumed, which lies past where it began;
// this ends the scan and keeps bytes from being lost or written twice.
class LineConverter {
 public:
  LineConverter(const LinkResolver& resolver, std::string& out, std::uint64_t& unresolved)
      : resolver_(resolver), out_(out), unresolved_(unresolved) {}

  void convert(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size()) {
      // Plain text up to the next character that can start a rule goes out as it is.
      const std::size_t special = line.find_first_of("`![", pos);
      if (special == std::string_view::npos) {
        out_.append(line.substr(pos));
        return;
      }
      out_.append(line.substr(pos, special - pos));
      pos = step(line, special);
    }
  }

 private:
  // Applies the first rule that completes at `pos` and answers where scanning goes on.
  std::size_t step(std::string_view line, std::size_t pos) {
    const char c = line[pos];
    if (c == '`') return code_span(line, pos);
    if (line.substr(pos).starts_with("![[")) {
      const std::size_t close = line.find("]]", pos + 3);
      if (close != std::string_view::npos) return embed(line, pos, close);
    }
    if (line.substr(pos).starts_with("[[")) {
      // The first "]]" closes the link even when another "[[" comes before it: "[[a [[Note]]" is
      // one link with the inner text "a [[Note".
      const std::size_t close = line.find("]]", pos + 2);
      if (close != std::string_view::npos) return wiki_link(line, pos, close);
    }
    if (c == '[' || line.substr(pos).starts_with("![")) {
      if (auto next = markdown_link(line, pos)) return *next;
    }
    // Only one character is given up, so the next gets its own try: when "![x](Note.md)" matches
    // no attachment, '!' goes out alone and "[x](Note.md)" is then tried as a link.
    out_.push_back(c);
    return pos + 1;
  }

  std::size_t code_span(std::string_view line, std::size_t pos) {
    std::size_t run_end = pos;
    while (run_end < line.size() && line[run_end] == '`') ++run_end;
    const std::string_view run = line.substr(pos, run_end - pos);
    const std::size_t closing = line.find(run, run_end);
    if (closing == std::string_view::npos) {
      // With no closing run only the backticks are consumed, so links after them are still
      // converted.
      out_.append(run);
      return run_end;
    }
    const std::size_t end = closing + run.size();
    out_.append(line.substr(pos, end - pos));
    return end;
  }

  std::size_t wiki_link(std::string_view line, std::size_t pos, std::size_t close) {
    const std::string_view inner = line.substr(pos + 2, close - pos - 2);
    if (auto replacement = convert_wiki_link(inner, resolver_, unresolved_)) {
      out_ += *replacement;
    } else {
      // convert_wiki_link has already counted a missing note, so nothing is added here.
      out_.append(line.substr(pos, close + 2 - pos));
    }
    return close + 2;
  }

  std::size_t embed(std::string_view line, std::size_t pos, std::size_t close) {
    const std::string_view span = line.substr(pos, close + 2 - pos);
    const std::string_view inner = line.substr(pos + 3, close - pos - 3);
    const std::string_view target = unicode::trim(inner.substr(0, inner.find('|')));
    if (is_image_extension(target)) {
      if (const std::string* asset = resolver_.resolve_attachment(target)) {
        out_ += "![](";
        out_ += asset_destination(*asset);
        out_ += ")";
      } else {
        ++unresolved_;
        out_.append(span);
      }
      return close + 2;
    }
    const std::size_t dot = target.rfind('.');
    if (dot != std::string_view::npos) {
      const std::string_view ext = target.substr(dot + 1);
      const bool md = ext.size() == 2 && text::ascii_lower(ext[0]) == 'm' && text::ascii_lower(ext[1]) == 'd';
      // "![[slides.pdf]]" names some other file, which stays as written; "Note v1.2 draft"
      // is a note whose name holds a dot.
      if (ext.empty() || (ext.find(' ') == std::string_view::npos && !md)) {
        // These do not count as unresolved: "![[plan.final]]" and "![[odd.]]" leave the counter
        // alone.
        out_.append(span);
        return close + 2;
      }
    }
    // A note embed becomes an ordinary link to the note.
    if (auto replacement = convert_wiki_link(inner, resolver_, unresolved_)) {
      out_ += *replacement;
    } else {
      out_.append(span);
    }
    return close + 2;
  }

  // A Markdown link or image at `pos` ("[" or "!["); none when the rule does not complete.
  std::optional<std::size_t> markdown_link(std::string_view line, std::size_t pos) {
    const bool image = line[pos] == '!';
    const std::size_t open = image ? pos + 1 : pos;
    // Takes the first ']', so a label that holds brackets does not complete: in "[see
    // [[Note]]](zz:x)" the outer rule fails and the wiki link inside is converted by itself.
    const std::size_t bracket = line.find(']', open + 1);
    if (bracket == std::string_view::npos || bracket + 1 >= line.size() || line[bracket + 1] != '(') {
      return std::nullopt;
    }
    const std::size_t dest_start = bracket + 2;
    const bool angle = dest_start < line.size() && line[dest_start] == '<';
    std::string_view dest;
    std::size_t written_end = 0;  // where the copied tail after the new destination starts
    std::size_t close = 0;
    if (angle) {
      const std::size_t gt = line.find('>', dest_start + 1);
      if (gt == std::string_view::npos) return std::nullopt;
      // The search starts after '>' because a ')' between the angle brackets belongs to the
      // destination.
      close = line.find(')', gt + 1);
      dest = line.substr(dest_start + 1, gt - dest_start - 1);
      written_end = gt + 1;
    } else {
      const std::size_t end = destination_end(line, dest_start);
      close = line.find(')', end);
      dest = line.substr(dest_start, end - dest_start);
      written_end = end;
    }
    if (close == std::string_view::npos) return std::nullopt;
    // The empty test has to come first, since front() on an empty view is undefined.
    if (dest.empty() || dest.front() == '#' || dest.front() == '/' || has_scheme(dest)) return std::nullopt;

    const std::string decoded = import_percent_decode(dest);
    std::string new_dest;
    if (image) {
      const std::string* asset = resolver_.resolve_attachment(decoded);
      if (asset == nullptr) return std::nullopt;
      new_dest = asset_destination(*asset);
    } else {
      const std::size_t hash = decoded.find('#');
      const std::string_view path = std::string_view(decoded).substr(0, hash);
      if (!ends_with_md_ci(path)) return std::nullopt;
      const NoteTarget* note = resolver_.resolve_note(path);
      if (note == nullptr) return std::nullopt;
      new_dest = encode_asset_link_path(note->rel);
      // The heading was decoded together with the path, so it is encoded afresh: "#N%C3%A4he" and
      // the same heading in plain UTF-8 give the same fragment.
      if (hash != std::string::npos) {
        new_dest.push_back('#');
        new_dest += percent_encode_uri_segment(std::string_view(decoded).substr(hash + 1));
      }
    }
    // Output starts only here, after the last early return: on none, step writes the '[' or '!'
    // itself and scans on, so anything written sooner would appear twice.
    out_.append(line.substr(pos, dest_start - pos));
    if (angle) out_.push_back('<');
    out_ += new_dest;
    if (angle) out_.push_back('>');
    out_.append(line.substr(written_end, close + 1 - written_end));
    return close + 1;
  }

  const LinkResolver& resolver_;
  std::string& out_;
  // Raised for wiki links and embeds only; a Markdown link that matches nothing leaves it alone.
  std::uint64_t& unresolved_;
};

// A line that opens or closes a fenced code block: its leading run of backticks or tildes
// (after white space), when that run is at least three long.
std::optional<std::string> fence_run(std::string_view line) {
  const std::string_view rest = unicode::trim_start(line);
  if (rest.size() < 3) return std::nullopt;
  if (rest.starts_with("```")) return assets::leading_char_run(rest, U'`');
  if (rest.starts_with("~~~")) return assets::leading_char_run(rest, U'~');
  return std::nullopt;
}

}  // namespace

ConvertedNote convert_imported_note(std::string_view text, const LinkResolver& resolver) {
  ConvertedNote result;
  result.text.reserve(text.size() + text.size() / 8);
  LineConverter converter(resolver, result.text, result.unresolved);
  std::optional<std::string> open_fence;
  std::size_t start = 0;
  // Runs once even for empty text, and a newline is added only where one was read, so a missing
  // final newline stays missing. A '\r' before it stays part of the line.
  while (true) {
    const std::size_t newline = text.find('\n', start);
    const std::string_view line =
        text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    if (auto run = fence_run(line)) {
      if (!open_fence) {
        // The whole run is kept because both its character and its length decide what closes the
        // block: after "````", neither "```" nor "~~~" does, and both are copied as content.
        open_fence = std::move(*run);
      } else if (run->size() >= open_fence->size() && run->starts_with(*open_fence)) {
        open_fence.reset();
      }
      result.text.append(line);
    } else if (open_fence) {
      result.text.append(line);
    } else {
      converter.convert(line);
    }
    if (newline == std::string_view::npos) break;
    result.text.push_back('\n');
    start = newline + 1;
  }
  return result;
}

std::optional<std::string> convert_wiki_link(std::string_view inner, const LinkResolver& resolver,
                                             std::uint64_t& unresolved) {
  std::string_view target = inner;
  std::string_view alias;
  // The alias is cut off before the search for '#', so a '#' inside an alias is not taken for a
  // heading.
  if (const std::size_t pipe = inner.find('|'); pipe != std::string_view::npos) {
    alias = unicode::trim(inner.substr(pipe + 1));
    target = inner.substr(0, pipe);
    // "\|" is how a pipe is written inside a table.
    while (!target.empty() && target.back() == '\\') target.remove_suffix(1);
  }
  std::string_view heading;
  if (const std::size_t hash = target.find('#'); hash != std::string_view::npos) {
    heading = target.substr(hash + 1);
    target = target.substr(0, hash);
    // "#^id" is a block reference, which has no counterpart here.
    heading = heading.starts_with('^') ? std::string_view() : unicode::trim(heading);
  }
  target = unicode::trim(target);
  // "[[#Local heading]]" and "[[ ]]" name no note, so they stay as written without being counted.
  if (target.empty()) return std::nullopt;
  const NoteTarget* note = resolver.resolve_note_by_name(target);
  if (note == nullptr) {
    ++unresolved;
    return std::nullopt;
  }
  std::string link_text;
  // An alias of white space was trimmed to nothing, so "[[ Note |  ]]" shows the title. An alias
  // replaces only the shown text: "[[Other Note#Next Steps|later]]" still links to
  // "#Next%20Steps".
  if (!alias.empty()) {
    link_text = alias;
  } else if (!heading.empty()) {
    link_text = note->title + " \u203A " + std::string(heading);
  } else {
    link_text = note->title;
  }
  std::string out = "[" + escape_brackets(link_text) + "](" + encode_asset_link_path(note->rel);
  if (!heading.empty()) out += "#" + percent_encode_uri_segment(heading);
  out += ")";
  return out;
}

// Splits first because percent_encode_uri_segment would turn '/' into "%2F". Empty segments
// survive, so doubled and trailing slashes stay.
std::string encode_asset_link_path(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 8);
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    out += percent_encode_uri_segment(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    out.push_back('/');
    start = slash + 1;
  }
  return out;
}

std::string percent_encode_uri_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (keeps_unencoded(c)) {
      out.push_back(c);
    } else {
      // A negative char would give a negative table index. Byte 0xC3 splits into 12 and 3, hence
      // "%C3".
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::string import_percent_decode(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && text::hex_value(text[i + 1]) >= 0 &&
        text::hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(text::hex_value(text[i + 1]) * 16 + text::hex_value(text[i + 2])));
      // Steps over both digits, so decoded text is not decoded again: "%2520" gives "%20".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  // All or nothing: in "caf%E9 %20" the lone E9 byte makes the result invalid, so "%20" stays
  // encoded too.
  if (!unicode::is_valid_utf8(out)) return std::string(text);
  return out;
}

bool is_image_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  std::string ext;
  text::ascii_lower_into(ext, name.substr(dot + 1));
  static constexpr std::array<std::string_view, 8> kImages{"png", "jpg", "gif", "svg", "bmp", "jpeg", "webp", "avif"};
  for (const std::string_view image : kImages) {
    if (ext == image) return true;
  }
  return false;
}

}  // namespace tamsel::documents
