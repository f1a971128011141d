// Times the link rewriting that follows a rename, in a generated vault where many notes
// link to the renamed one.
//
// The vault (in a fresh temporary folder, removed afterwards) holds `notes` notes of about
// 2 KB in 100 folders; `linking` of them link to Projects/Plan.md, by wiki links, embeds and
// Markdown links, the others link to each other. Each run renames Plan.md to Goals.md on
// disk and times rewrite_links_after_move; between runs the vault is put back as it was.
// The figure is the best of three runs, beside the time of a rename that no note links to
// (the walk and the reading of every note alone).
//
//   rename_bench [notes] [linking]     (default 10000 1000)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "links/link_rewrite.h"
#include "platform/file_io.h"

namespace {

namespace fs = std::filesystem;

struct Note {
  std::string rel;
  std::string text;
};

class Generator {
 public:
  std::vector<Note> vault(std::size_t notes, std::size_t linking) {
    std::vector<Note> out;
    out.push_back({"Projects/Plan.md", "# Plan\n\nGoals and risks.\n"});
    out.push_back({"Projects/Lonely.md", "# Lonely\n\nNothing links here.\n"});
    for (std::size_t i = 0; out.size() < notes; ++i) {
      const bool links = i < linking;
      out.push_back({rel_of(i), text(i, links)});
    }
    return out;
  }

 private:
  static std::string rel_of(std::size_t i) {
    return "Folder " + std::to_string(i % 100) + "/Note " + std::to_string(i) + ".md";
  }

  std::uint64_t next() {  // xorshift64: the same vault on every run
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

  std::string text(std::size_t i, bool links) {
    static constexpr const char* kWords[] = {"meeting", "plan", "notes", "caf\xc3\xa9", "todo", "project",
                                             "review", "draft", "idea", "\xe4\xb8\xad\xe6\x96\x87"};
    std::string out = "---\ntags: [work]\n---\n# Note " + std::to_string(i) + "\n\n";
    while (out.size() < 2000) {
      for (int w = 0; w < 12; ++w) {
        out += kWords[next() % std::size(kWords)];
        out += ' ';
      }
      switch (next() % 4) {
        case 0: {
          const std::string rel = rel_of(next() % 5000);
          out += "[[" + rel.substr(0, rel.size() - 3) + "]]";
          break;
        }
        case 1: out += "[see](Folder%201/Note%20" + std::to_string(next() % 5000) + ".md)"; break;
        case 2: out += "- [ ] a task line"; break;
        default: out += "`code` and (parentheses)"; break;
      }
      out += '\n';
    }
    if (links) {
      out += "Back to [[Plan]] and [[Projects/Plan#Goals|the goals]].\n";
      out += "![[Projects/Plan]]\n[the plan](Projects/Plan.md#risks) and [again](./projects/plan)\n";
    }
    return out;
  }

  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

void write_all(const fs::path& root, const std::vector<Note>& notes) {
  for (const Note& note : notes) {
    const fs::path path = root / "notes" / note.rel;
    fs::create_directories(path.parent_path());
    if (!tamsel::platform::write_file_atomic(path, note.text)) {
      std::fprintf(stderr, "rename_bench: cannot write %s\n", path.c_str());
      std::exit(1);
    }
  }
}

// Renames `from` to `to` on disk and times the link rewriting that follows, in milliseconds.
double timed_rename(const fs::path& root, const std::string& from, const std::string& to, std::size_t& files) {
  fs::rename(root / "notes" / from, root / "notes" / to);
  const auto start = std::chrono::steady_clock::now();
  const auto lock = tamsel::vault_store::VaultWriteLock::acquire(root).value();
  const tamsel::Result<tamsel::LinkRewrites> done = tamsel::rewrite_links_after_move(lock, root, from, to);
  const auto stop = std::chrono::steady_clock::now();
  if (!done) {
    std::fprintf(stderr, "rename_bench: %s\n", done.error().message().c_str());
    std::exit(1);
  }
  files = done->files.size();
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t notes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  const std::size_t linking = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000;

  std::string pattern = (fs::temp_directory_path() / "tamsel-rename-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("rename_bench: mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  const std::vector<Note> vault = Generator().vault(notes, linking);
  std::vector<Note> restore;  // the notes a rename rewrites, as generated
  std::uint64_t bytes = 0;
  for (const Note& note : vault) {
    bytes += note.text.size();
    if (note.text.find("Plan") != std::string::npos) restore.push_back(note);
  }
  write_all(root, vault);

  double best = 1e300;
  std::size_t files = 0;
  for (int run = 0; run < 3; ++run) {
    best = std::min(best, timed_rename(root, "Projects/Plan.md", "Projects/Goals.md", files));
    fs::rename(root / "notes" / "Projects/Goals.md", root / "notes" / "Projects/Plan.md");
    write_all(root, restore);
  }

  double walk_only = 1e300;
  std::size_t none = 0;
  for (int run = 0; run < 3; ++run) {
    walk_only = std::min(walk_only, timed_rename(root, "Projects/Lonely.md", "Projects/Alone.md", none));
    fs::rename(root / "notes" / "Projects/Alone.md", root / "notes" / "Projects/Lonely.md");
  }

  std::printf("vault: %zu notes, %.1f MB, %zu linking to the renamed note\n", vault.size(),
              static_cast<double>(bytes) / 1e6, linking);
  std::printf("rename with links:    %8.1f ms  (%zu notes rewritten, best of 3)\n", best, files);
  std::printf("rename without links: %8.1f ms  (%zu notes rewritten, best of 3)\n", walk_only, none);

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
