#include "agents/agent_names.h"

#include "base/unicode.h"

namespace tamsel {
namespace {

constexpr std::size_t kMaxSlugChars = 32;

// The characters task lines allow in agent names and tags: letters and digits in the wide
// sense, "-", "/" and "_".
bool is_name_char(char32_t cp) {
  return unicode::is_alphabetic(cp) || unicode::is_numeric(cp) || cp == '-' || cp == '/' || cp == '_';
}

}  // namespace

std::string normalize_agent_name(std::string_view name) {
  const std::string_view trimmed = unicode::trim(name);
  std::string out;
  std::size_t pos = 0;
  while (pos < trimmed.size()) {
    const std::size_t begin = pos;
    const char32_t cp = unicode::decode_next(trimmed, pos);
    if (unicode::is_white_space(cp)) {
      out += '-';
    } else if (is_name_char(cp)) {
      out.append(trimmed.substr(begin, pos - begin));
    }
  }
  return out;
}

std::string agent_slug(std::string_view client) {
  const std::string lower = unicode::to_lower(unicode::trim(client));
  std::string out;
  for (std::size_t pos = 0; pos < lower.size();) {
    const char32_t cp = unicode::decode_next(lower, pos);
    if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) {
      out.push_back(static_cast<char>(cp));
    } else if (!out.empty() && out.back() != '-') {
      out.push_back('-');
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  if (out.size() > kMaxSlugChars) out.resize(kMaxSlugChars);
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "unknown" : out;
}

}  // namespace tamsel
