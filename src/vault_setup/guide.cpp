/*
 * Fills a vault's "notes" folder with a starter set of notes in one of two languages. A fixed
 * table per language gives the paths and their order, each path is looked up among the embedded
 * resources, and the stored text is rendered just before its file is created. An empty marker file
 * in the example project is written last. Entries already present are skipped, so a repeated call
 * fills gaps and overwrites nothing.
 */
#include "vault_setup/guide.h"

#include <cerrno>
#include <span>
#include <system_error>

#include "links/backlinks.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "base/unicode.h"
#include "vault_setup/guide_resources.h"

namespace tamsel::guide {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProjectMarker = ".tamsel-project";

// The notes of each language in the order they are written, by their place relative to the
// notes folder; each one's text is the resource "guide/<language>/<place>".
constexpr std::string_view kEnglish[] = {
    "Welcome.md",
    "Playground.md",
    "Getting started/Writing and formatting.md",
    "Getting started/Links, backlinks and the graph.md",
    "Getting started/Find your way around.md",
    "Getting started/Projects and tasks.md",
    "Getting started/Working with AI agents.md",
    "Getting started/Make it yours.md",
    "Getting started/Example project/Tasks.md",
};

constexpr std::string_view kChinese[] = {
    "欢迎使用 Tamsel.md",
    "练习场.md",
    "上手指南/写作与格式.md",
    "上手指南/链接、反链与图谱.md",
    "上手指南/查找与浏览.md",
    "上手指南/项目与任务.md",
    "上手指南/与 AI agent 协作.md",
    "上手指南/个性化.md",
    "上手指南/示例项目/任务.md",
};

// --- Rendering -------------------------------------------------------------------------------

std::string encode_note_links(std::string_view text) {
  // The first ')' after an opener ends the target, so a stored note path must not contain one. An
  // opener with no ')' after it ends the scan, and everything from the last copied position is
  // appended unchanged.
  static constexpr std::string_view kOpen = "](note:";
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find(kOpen, pos);
    if (open == std::string_view::npos) break;
    const std::size_t target = open + kOpen.size();
    const std::size_t close = text.find(')', target);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    out.append("](");
    out.append(encode_note_link_path(text.substr(target, close - target)));
    out.push_back(')');
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

// An empty result means that the code point is not a key symbol. Two different symbols share
// "Ctrl".
std::string_view key_name(char32_t cp) {
  switch (cp) {
    case U'\u2318': case U'\u2303': return "Ctrl";
    case U'\u2325': return "Alt";
    case U'\u21E7': return "Shift";
    default: return {};
  }
}

// A '+' follows a key name unless white space, '*' or the end of the text comes next. "⌘⇧D" gives
// "Ctrl", '+', "Shift", '+', "D", while the '*' test keeps "**⌘**" from becoming "**Ctrl+**".
std::string name_keys(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = unicode::decode_next(text, pos);
    const std::string_view name = key_name(cp);
    if (name.empty()) {
      out.append(text.substr(start, pos - start));
      continue;
    }
    out.append(name);
    if (pos < text.size()) {
      // decode_next advances the position it is given, so the look-ahead works on a copy and the
      // next symbol is still handled by the next round.
      std::size_t peek = pos;
      const char32_t next = unicode::decode_next(text, peek);
      if (!unicode::is_white_space(next) && next != U'*') out.push_back('+');
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, or the loop would not end.
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

bool exists_already(const IoError* io) { return io != nullptr && io->code == EEXIST; }

}  // namespace

std::vector<GuideNote> guide_notes(bool chinese) {
  const std::string folder = chinese ? "guide/zh-CN/" : "guide/en/";
  std::vector<GuideNote> notes;
  for (std::string_view rel : chinese ? std::span(kChinese) : std::span(kEnglish)) {
    notes.push_back({rel, resource(folder + std::string(rel))});
  }
  return notes;
}

std::string_view example_project_folder(bool chinese) {
  return chinese ? "上手指南/示例项目" : "Getting started/Example project";
}

std::string render_guide_text(std::string_view stored) {
  // Links are encoded first: a Chinese target is percent-encoded by the time the word replacements
  // run, so they cannot change the path it names.
  std::string text = name_keys(encode_note_links(stored));
  // The Linux desktop's name for what shows the folder: "in Finder" reads "in the file manager".
  replace_all(text, "Finder", "the file manager");
  replace_all(text, "访达", "文件管理器");
  return text;
}

Result<void> write_guide_notes(const fs::path& root, bool chinese) {
  const fs::path notes = root / "notes";
  for (const GuideNote& note : guide_notes(chinese)) {
    const fs::path path = notes / note.rel;
    if (platform::entry_exists_no_follow(path)) continue;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(AppError::io(ec));
    // Exclusive creation: a note the user makes at this very path in the meantime stays.
    if (auto made = platform::create_file_exclusive(path, render_guide_text(note.text)); !made) {
      if (!exists_already(made.error().io_error())) return made;
    }
  }
  // This point is reached only when each note was written or its path was found taken.
  const fs::path marker = notes / example_project_folder(chinese) / kProjectMarker;
  if (platform::entry_exists_no_follow(marker)) return {};
  if (auto made = platform::create_file_exclusive(marker, ""); !made) {
    if (!exists_already(made.error().io_error())) return made;
  }
  return {};
}

}  // namespace tamsel::guide
