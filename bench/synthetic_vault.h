// A deterministic generator of synthetic vaults for benchmarks: the same seed and options
// always give the same files, byte for byte.
//
// Notes lie in nested folders and carry what the analyses look for: front matter, headings,
// wiki links [[...]] and Markdown links [..](...md) to other notes, #tags, task lines and
// code fences. Optionally a number of notes link to one chosen "hub" note, for benchmarks
// of backlinks and of link rewriting after a move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tamsel::bench {

struct SyntheticVaultOptions {
  std::uint64_t seed = 1;
  std::size_t notes = 1000;
  // Folders per level and nesting depth: notes are spread over folders_per_level^1 ...
  // folders_per_level^depth folders (and the notes folder itself).
  std::size_t folders_per_level = 8;
  std::size_t depth = 3;
  // Body size: paragraphs of filler text per note.
  std::size_t paragraphs = 6;
  // Links of each kind per note, to random other notes.
  std::size_t wiki_links = 3;
  std::size_t markdown_links = 2;
  std::size_t tasks = 3;
  // This many notes (the first ones, other than the hub) also link to the hub note.
  std::size_t hub_linkers = 0;
};

struct SyntheticVault {
  std::filesystem::path root;
  std::vector<std::string> rels;  // every note, in the order written
  std::string hub_rel;            // the note that hub_linkers notes link to (rels[0])
  std::size_t bytes = 0;          // total bytes written
};

namespace detail {

// splitmix64: small, fast and the same everywhere (std distributions are not).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

inline const std::vector<std::string>& words() {
  static const std::vector<std::string> list{
      "alpha",  "budget", "cobalt",  "delta",  "ember",  "fjord",   "garden", "harbor", "island", "juniper",
      "kettle", "lantern", "meadow", "nectar", "orbit",  "pepper",  "quartz", "river",  "saffron", "timber",
      "umber",  "velvet",  "willow", "xenon",  "yarrow", "zephyr",  "plan",   "review", "meeting", "draft"};
  return list;
}

inline std::string word(Random& rng) { return words()[rng.below(words().size())]; }

inline std::string sentence(Random& rng, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += word(rng);
  }
  return out;
}

// A folder for the next note: a path of up to `depth` levels.
inline std::string random_folder(const SyntheticVaultOptions& o, Random& rng) {
  std::string folder;
  const std::size_t levels = rng.below(o.depth + 1);
  for (std::size_t level = 0; level < levels; ++level) {
    if (!folder.empty()) folder += '/';
    folder += "Folder " + std::to_string(level) + "-" + std::to_string(rng.below(o.folders_per_level));
  }
  return folder;
}

inline std::string stem_of(const std::string& rel) {
  const std::size_t slash = rel.rfind('/');
  std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  return name.substr(0, name.size() - 3);
}

}  // namespace detail

// Writes the vault under `root` (root/notes/...; root/.tamsel is made empty) and describes it.
inline SyntheticVault generate_synthetic_vault(const std::filesystem::path& root, const SyntheticVaultOptions& o) {
  namespace fs = std::filesystem;
  detail::Random rng(o.seed);
  SyntheticVault vault;
  vault.root = root;
  fs::create_directories(root / "notes");
  fs::create_directories(root / ".tamsel");

  for (std::size_t i = 0; i < o.notes; ++i) {
    const std::string folder = detail::random_folder(o, rng);
    const std::string name = "Note " + std::to_string(i) + " " + detail::word(rng) + ".md";
    vault.rels.push_back(folder.empty() ? name : folder + "/" + name);
  }
  if (!vault.rels.empty()) vault.hub_rel = vault.rels[0];

  for (std::size_t i = 0; i < vault.rels.size(); ++i) {
    const std::string& rel = vault.rels[i];
    std::string text = "---\ntitle: " + detail::stem_of(rel) + "\ntags: [" + detail::word(rng) + "]\n---\n\n";
    text += "# " + detail::stem_of(rel) + "\n\n";
    for (std::size_t p = 0; p < o.paragraphs; ++p) {
      if (p % 3 == 1) text += "## " + detail::sentence(rng, 3) + "\n\n";
      text += detail::sentence(rng, 24) + " #" + detail::word(rng) + "\n\n";
    }
    for (std::size_t l = 0; l < o.wiki_links; ++l) {
      text += "See [[" + detail::stem_of(vault.rels[rng.below(vault.rels.size())]) + "]] for " +
              detail::sentence(rng, 3) + ".\n";
    }
    for (std::size_t l = 0; l < o.markdown_links; ++l) {
      std::string encoded;  // the target's rel with its spaces written %20
      for (char c : vault.rels[rng.below(vault.rels.size())]) {
        encoded += c == ' ' ? std::string("%20") : std::string(1, c);
      }
      text += "Also [" + detail::word(rng) + "](/" + encoded + ").\n";
    }
    if (i > 0 && i <= o.hub_linkers) text += "Linked to [[" + detail::stem_of(vault.hub_rel) + "]].\n";
    text += "\n";
    for (std::size_t t = 0; t < o.tasks; ++t) {
      text += std::string(rng.below(4) == 0 ? "- [x] " : "- [ ] ") + detail::sentence(rng, 5) + " #" +
              detail::word(rng) + "\n";
    }
    text += "\n```text\n[[not a link]] #not-a-tag\n```\n";

    const fs::path path = root / "notes" / rel;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    vault.bytes += text.size();
  }
  return vault;
}

}  // namespace tamsel::bench
