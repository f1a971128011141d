/*
 * Keeps note templates as files in one vault folder, and that folder is the only record of which
 * exist. Reading and writing both go through template_path, so a name leads to the same file
 * either way. Seeding builds its own paths and writes its marker last, so the marker stands for a
 * seeding that finished.
 */
#include "vault_store/templates.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/file_io.h"
#include "platform/fs.h"
#include "records/orderings.h"
#include "base/unicode.h"
#include "vault_store/paths.h"

namespace tamsel::templates {
namespace fs = std::filesystem;

namespace {

// The leading dot and the missing ".md" both keep it out of list_template_names.
constexpr std::string_view kSeededMarker = ".project-seeded";

// The name is used directly as the file stem, without sanitising, so it must already be fit for a
// file name.
struct BuiltIn {
  std::string_view name;
  std::string_view text;
};

constexpr BuiltIn kEnglish[] = {
    {"PRD", "# PRD: \n\n## Problem\n\n## Goals\n\n## Non-goals\n\n## Solution\n\n## Tasks\n\n- [ ] \n"},
    {"Bug report",
     "# Bug: \n\n## What happens\n\n## Steps to reproduce\n\n1. \n\n## Expected\n\n## Environment\n\n"
     "## Cause\n\n## Fix\n\n- [ ] Fix it #bug !high\n"},
};

constexpr BuiltIn kChinese[] = {
    {"PRD", "# PRD：\n\n## 背景与问题\n\n## 目标\n\n## 不做什么\n\n## 方案\n\n## 任务\n\n- [ ] \n"},
    {"Bug 报告",
     "# Bug：\n\n## 现象\n\n## 复现步骤\n\n1. \n\n## 期望\n\n## 环境\n\n## 原因\n\n## 修复\n\n- [ ] 修复 #bug !high\n"},
};

Result<fs::path> template_path(const fs::path& root, std::string_view name) {
  // Tests the name as given: "..." is not blank, so it passes and is stored as "Untitled.md".
  if (unicode::is_blank(name)) return fail(AppError::invalid_input("empty template name"));
  return templates_dir(root) / (vault_store::sanitize_file_name(name) + ".md");
}

}  // namespace

fs::path templates_dir(const fs::path& root) { return root / ".tamsel" / "templates"; }

Result<std::string> read_template_file(const fs::path& root, std::string_view name) {
  auto path = template_path(root, name);
  if (!path) return fail(path.error());
  const auto st = platform::status(*path, platform::Follow::yes);
  // A failed status and a folder that bears a template's name both count as not found.
  if (!st || !st->is_regular) return fail(AppError::not_found(std::string(name)));
  return platform::read_text_file(*path);
}

Result<void> write_template_file(const fs::path& root, std::string_view name, std::string_view text) {
  auto path = template_path(root, name);
  if (!path) return fail(path.error());
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return fail(AppError::other("templates: " + AppError::io(ec).payload()));
  return platform::write_file_atomic(*path, text);
}

std::vector<std::string> list_template_names(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(templates_dir(root), ec);
  // An error from opening or from a later step ends the loop, so names gathered before it are
  // still returned.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string file = records::file_name_text(it->path().filename());
    // The ending is matched with its case, so "Notes.MD" is not listed.
    if (!file.ends_with(".md") || file.starts_with(".")) continue;
    const auto st = platform::status(it->path(), platform::Follow::yes);
    if (!st || !st->is_regular) continue;
    names.push_back(file.substr(0, file.size() - 3));
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return records::text_less(a, b); });
  return names;
}

Result<void> seed_project_templates(const fs::path& root, bool chinese) {
  const fs::path dir = templates_dir(root);
  if (platform::entry_exists_no_follow(dir / kSeededMarker)) return {};
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(AppError::io(ec));
  // Both arrays need the same length: with different lengths the conditional would yield a
  // pointer, which a range-for cannot walk.
  for (const BuiltIn& t : chinese ? kChinese : kEnglish) {
    const fs::path path = dir / (std::string(t.name) + ".md");
    if (platform::entry_exists_no_follow(path)) continue;
    // Exclusive creation, so a template the user makes at this moment is never overwritten.
    if (auto made = platform::create_file_exclusive(path, t.text); !made) {
      const IoError* io = made.error().io_error();
      // EEXIST means the file appeared after the check above, which is as good as finding it
      // there. Other errors return before the marker is written, and the next attempt skips the
      // templates already made.
      if (io == nullptr || io->code != EEXIST) return made;
    }
  }
  return platform::write_file_atomic(dir / kSeededMarker, "");
}

}  // namespace tamsel::templates
