#include "links/entry_moves.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/unicode.h"
#include "links/backlinks.h"
#include "platform/file_io.h"
#include "vault_store/paths.h"
#include "vault_store/walk.h"
#include "test_util.h"

namespace tamsel::links {
namespace {

namespace fs = std::filesystem;

// The ways a line links to a note.
enum class Form {
  wiki_path, wiki_name, embed, wiki_alias, wiki_heading, wiki_nested, md, md_dot, md_slash, md_heading, md_image
};
constexpr Form kForms[] = {Form::wiki_path,   Form::wiki_name, Form::embed,  Form::wiki_alias,
                           Form::wiki_heading, Form::wiki_nested, Form::md, Form::md_dot,
                           Form::md_slash,    Form::md_heading, Form::md_image};


// The heading the heading links carry; no name holds it.
constexpr std::string_view kHeading = "Zq";

// Whether a target written between "[[" and "]]" is read back whole, judged here on its own
// terms: what backlinks and the graph would read differently.
bool fits_wiki(std::string_view target) {
  if (target.empty() || unicode::trim(target) != target || target.front() == '[' || target.back() == ']') return false;
  for (std::string_view bad : {"#", "|", "[[", "]]", "]("}) {
    if (target.find(bad) != std::string_view::npos) return false;
  }
  return true;
}

// A wiki target for a path without ".md", its own ".md" kept when its name ends in one.
std::string wiki_text(std::string_view stem) {
  return strip_md_suffix(stem).size() == stem.size() ? std::string(stem) : std::string(stem) + ".md";
}

// Whether a linking line holds its link in wiki form: a Markdown link made from one has no
// "]]", its text losing its brackets and its path encoding them.
bool is_wiki_line(std::string_view line) { return line.find("]]") != std::string_view::npos; }

// A rel percent-encoded for a Markdown destination, parentheses too.
std::string md_path(std::string_view rel) {
  std::string out;
  for (const char c : encode_note_link_path(rel)) {
    out += c == '(' ? "%28" : c == ')' ? "%29" : std::string(1, c);
  }
  return out;
}

// The link of `form` to the note `rel`, or none when that form cannot reach it.
std::optional<std::string> link_to(std::string_view rel, Form form) {
  const std::string path = wiki_text(strip_md_suffix(rel));
  const std::string name = wiki_text(note_link_name(rel));
  switch (form) {
    case Form::wiki_path: return fits_wiki(path) ? std::optional("[[" + path + "]]") : std::nullopt;
    case Form::wiki_name: return fits_wiki(name) ? std::optional("[[" + name + "]]") : std::nullopt;
    case Form::embed: return fits_wiki(path) ? std::optional("![[" + path + "]]") : std::nullopt;
    case Form::wiki_alias: return fits_wiki(name) ? std::optional("[[" + name + "|see it]]") : std::nullopt;
    case Form::wiki_heading:
      return fits_wiki(path) ? std::optional("[[" + path + "#" + std::string(kHeading) + "]]") : std::nullopt;
    case Form::wiki_nested: return fits_wiki(name) ? std::optional("[[see [[" + name + "]]") : std::nullopt;
    case Form::md: return "[it](" + md_path(rel) + ")";
    case Form::md_dot: return "[it](./" + md_path(rel) + " \"title\")";
    case Form::md_slash: return "[it](/" + md_path(rel) + "?v=1)";
    case Form::md_heading: return "[it](" + md_path(rel) + "#" + std::string(kHeading) + ")";
    case Form::md_image: return "![it](<" + md_path(rel) + ">)";
  }
  return std::nullopt;
}

// One linking line of the vault: in note `source` (by id), line `line`, to note `target`.
struct LinkLine {
  int source = 0;
  std::size_t line = 0;
  int target = 0;
  Form form = Form::md;
};

// Names of every kind a note or folder may have: spaces, '#', '|', '^', brackets, '%',
// non-ASCII letters, parentheses and a name ending in ".md".
const std::vector<std::string> kNoteNames = {"Plan", "my plan", "A#B", "x|y",  "c^d",  "[e]",      "f]g",
                                             "h[i",  "50%",     "Été", "ΟΔΟΣ", "k (l", "Ideas.md", "p]]q",
                                             "[[r",  "s](t",    "m) n"};
const std::vector<std::string> kFolders = {"Dir", "A#Dir", "Space Dir", "Über", "x|dir"};
const std::vector<std::string> kNewNames = {"Goals",  "Q#1",   "R^2",      "[S]",        "T]",    "[U",
                                            "V%W",    "Ärger", "ΣΟΦΙΑ",    "Notes.md",   "New (draft", "w]](x",
                                            "y # z",  "ä|b",   "plan b",   "Ω (draft)"};
const std::vector<std::string> kNewFolders = {"Archive", "B#Dir", "Ç dir", "[d]", "e%f", "g]]h", "ΔIR"};

class LinkSurvival : public ::testing::Test {
 protected:
  fs::path notes() const { return dir_.path() / "notes"; }

  // Every note's id (the line "id: N" of its front matter) and rel, read from the disk.
  std::map<int, std::string> notes_by_id() const {
    std::map<int, std::string> out;
    vault_store::walk_notes(dir_.path(), [&out](const fs::path& path, const std::string& rel) {
      const std::string text = platform::read_file(path).value();
      out[std::stoi(text.substr(text.find("\nid: ") + 5))] = rel;
    });
    return out;
  }
  std::vector<std::string> lines_of(std::string_view rel) const {
    std::vector<std::string> lines;
    const std::string text = platform::read_file(notes() / rel).value();
    text::for_each_line(text, [&](std::string_view l) { lines.emplace_back(l); });
    return lines;
  }

  // Builds the vault: notes in the root and in folders, each linking to several others in
  // forms chosen by `random`, the first link in the note's front matter.
  void build(test::XorShift& random) {
    std::vector<std::string> rels;
    for (std::size_t i = 0; i < kNoteNames.size(); ++i) {
      const std::string folder = i % 3 == 0 ? "" : kFolders[i % kFolders.size()] + "/";
      rels.push_back(folder + kNoteNames[i] + ".md");
    }
    for (std::size_t i = 0; i < rels.size(); ++i) {
      std::string text = "---\nid: " + std::to_string(i) + "\n";
      std::size_t line = 2;
      for (int k = 0; k < 7; ++k) {
        const std::size_t target = random.next() % rels.size();
        if (target == i) continue;
        const Form form = kForms[random.next() % std::size(kForms)];
        const std::optional<std::string> link = link_to(rels[target], form);
        if (!link) continue;
        text += "- " + *link + " and more\n";
        links_.push_back({static_cast<int>(i), line++, static_cast<int>(target), form});
        if (line == 3) {
          text += "---\n";
          ++line;
        }
      }
      test::write_file(notes() / rels[i], text);
    }
  }

  // The invariant: each linking line still links to its note as backlinks read it, and to
  // no other; the backlinks of every note are exactly its linking lines; lines that link to
  // notes the step did not move are unchanged byte for byte.
  void check(const std::string& step, const std::map<int, std::string>& before_rels,
             const std::map<int, std::vector<std::string>>& before_lines) {
    const std::map<int, std::string> rels = notes_by_id();
    ASSERT_EQ(rels.size(), kNoteNames.size()) << step;
    std::map<int, std::vector<std::string>> lines;
    for (const auto& [id, rel] : rels) lines[id] = lines_of(rel);

    std::map<int, std::map<std::string, std::int64_t>> expected;  // target -> source rel -> lines
    for (const LinkLine& link : links_) {
      const std::string& line = lines[link.source].at(link.line);
      std::string read = line;  // a heading link is read without its heading
      for (std::size_t at; (at = read.find("#" + std::string(kHeading))) != std::string::npos;) {
        read.erase(at, kHeading.size() + 1);
      }
      // Backlinks compare a wiki target whole, so a wiki link to a heading is none of them;
      // a Markdown link to a heading is.
      if (link.form != Form::wiki_heading || !is_wiki_line(line)) {
        ++expected[link.target][rels.at(link.source)];
      }
      for (const auto& [id, rel] : rels) {
        const std::string key = note_key_of(rel);
        const bool links = line_links_to_note(read, key, name_key_of(rel));
        EXPECT_EQ(links, id == link.target) << step << ": " << line << " -> " << rel;
      }
      const bool moved = before_rels.at(link.target) != rels.at(link.target);
      if (!moved) {
        EXPECT_EQ(line, before_lines.at(link.source).at(link.line)) << step;
      }
      const bool was_wiki = is_wiki_line(before_lines.at(link.source).at(link.line));
      if (moved && !was_wiki) {
        EXPECT_FALSE(is_wiki_line(line)) << step << ": " << line;
      }
      if (moved && was_wiki) {
        // A wiki link stays one when the note's new path or name can be written inside it, or,
        // untouched, when its name still leads to the note; it becomes a Markdown link only
        // when the new path cannot stand in it.
        const std::string& rel = rels.at(link.target);
        const std::string by_path = wiki_text(strip_md_suffix(rel));
        const std::string by_name = wiki_text(note_link_name(rel));
        if (is_wiki_line(line)) {
          EXPECT_TRUE(fits_wiki(by_path) || fits_wiki(by_name) || line == before_lines.at(link.source).at(link.line))
              << step << ": " << line;
        } else {
          EXPECT_FALSE(fits_wiki(by_path)) << step << ": " << line;
        }
      }
    }
    for (const auto& [id, rel] : rels) {
      std::map<std::string, std::int64_t> found;
      const std::vector<Backlink> backlinks = collect_backlinks(dir_.path(), rel).value();
      for (const Backlink& b : backlinks) found[b.rel] = b.count;
      EXPECT_EQ(found, expected[id]) << step << ": backlinks of " << rel;
    }
  }

  test::TempDir dir_;
  std::vector<LinkLine> links_;
};

// After any sequence of renames and moves of notes and folders, every link that led to a
// note leads to the same note, as backlinks read it, and no link changes form but where the
// new name cannot stand in a wiki link.
TEST_F(LinkSurvival, LinksFollowEveryRenameAndMove) {
  test::XorShift random(0x11c5);
  build(random);
  for (int step = 0; step < 40; ++step) {
    const std::map<int, std::string> rels = notes_by_id();
    std::map<int, std::vector<std::string>> lines;
    for (const auto& [id, rel] : rels) lines[id] = lines_of(rel);
    std::set<std::string> name_keys;
    for (const auto& [id, rel] : rels) name_keys.insert(name_key_of(rel));
    std::set<std::string> folders;
    for (const auto& [id, rel] : rels) {
      for (std::size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
        folders.insert(rel.substr(0, slash));
      }
    }

    const std::string& rel = std::next(rels.begin(), static_cast<std::ptrdiff_t>(random.next() % rels.size()))->second;
    std::string what;
    Result<MoveResult> done;
    switch (random.next() % 5) {
      case 0:
      case 1: {  // rename a note, to a fresh name or to its own name in another case
        std::string title = kNewNames[random.next() % kNewNames.size()];
        if (random.next() % 4 == 0) title = unicode::to_lower(note_link_name(rel));
        const std::string name = vault_store::sanitize_file_name(title);
        if (unicode::to_lower(name) != name_key_of(rel) && name_keys.contains(unicode::to_lower(name))) continue;
        if (name == note_link_name(rel)) continue;
        what = "rename " + rel + " to " + title;
        done = vault_rename_entry(dir_.path(), rel, title);
        break;
      }
      case 2: {  // move a note into another folder, or the notes root
        std::vector<std::string> targets(folders.begin(), folders.end());
        targets.push_back("");
        const std::string target = targets[random.next() % targets.size()];
        what = "move " + rel + " into '" + target + "'";
        done = vault_move_entry(dir_.path(), rel, target);
        break;
      }
      default: {  // rename or move a folder
        if (folders.empty()) continue;
        const auto pick = static_cast<std::ptrdiff_t>(random.next() % folders.size());
        const std::string folder = *std::next(folders.begin(), pick);
        if (random.next() % 2 == 0) {
          const std::string title = kNewFolders[random.next() % kNewFolders.size()];
          const fs::path parent = (notes() / folder).parent_path();
          if (fs::exists(parent / vault_store::sanitize_file_name(title))) continue;
          what = "rename folder " + folder + " to " + title;
          done = vault_rename_entry(dir_.path(), folder, title);
        } else {
          std::vector<std::string> targets{""};
          for (const std::string& other : folders) {
            if (other != folder && !other.starts_with(folder + "/")) targets.push_back(other);
          }
          const std::string target = targets[random.next() % targets.size()];
          if (fs::exists(notes() / target / fs::path(folder).filename())) continue;
          what = "move folder " + folder + " into '" + target + "'";
          done = vault_move_entry(dir_.path(), folder, target);
        }
      }
    }
    ASSERT_TRUE(done.has_value()) << what << ": " << done.error();
    check(std::to_string(step) + " " + what, rels, lines);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tamsel::links
