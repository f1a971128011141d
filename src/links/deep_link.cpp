/*
 * Builds a link by escaping the note's path byte by byte and appending the line as plain digits,
 * and passes a given link unaltered to the supplied runner.
 */
#include "links/deep_link.h"

#include <vector>

#include "base/text.h"

namespace tamsel::deep_link {

namespace {

void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    // Unsigned, so that a byte above 0x7F shifts to 0..15 and stays inside kHex: 0xC3 gives "%C3".
    const auto b = static_cast<unsigned char>(c);
    if (text::is_ascii_alnum(c) || b == '*' || b == '-' || b == '.' || b == '_') {
      out += c;
    } else if (b == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0f];
    }
  }
}

}  // namespace

std::string build_open_link(std::string_view rel, std::optional<std::uint64_t> line) {
  std::string url = "tamsel://open?note=";
  append_form_encoded(url, rel);
  if (line) url += "&line=" + std::to_string(*line);
  return url;
}

Result<void> open_url_with_shell(std::string_view url, const platform::ProgramRunner& run) {
  auto code = run("xdg-open", std::vector<std::string>{std::string(url)});
  if (!code) return fail(code.error());
  if (*code != 0) return fail(AppError::io(IoError::from_description("could not open the link")));
  return {};
}

}  // namespace tamsel::deep_link
