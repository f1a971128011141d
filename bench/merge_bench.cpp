// Times the three-way merge of a save and the line diff on a 5,000-line note, beside
// `git merge-file -p` on the same texts.
//
// The note has about 60 bytes a line, with blank lines and repeated headings as real notes
// have. Each side makes five edits (a replaced line, an insertion, a deletion, ...):
//   clustered - own's edits lie in lines 1000-2600 and the disk's in 3000-4200, so each
//               side's changed middle (between the common first and last lines) stays
//               within the comparison limit and the merge builds both tables;
//   spread    - the edits lie across the whole note, so the middles are about 4,000 lines
//               long, past the limit: the merge gives up at once (the save keeps the
//               editor's text) where git still merges.
// Figures are the best of 20 runs. git's time includes starting the process, which is most
// of it; it runs on files in a temporary folder written once beforehand.
//
//   merge_bench
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "diff/line_diff.h"
#include "diff/merge3.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tamsel::bench::best_ms;

constexpr int kRuns = 20;
constexpr std::size_t kLines = 5000;

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {  // xorshift64: the same note on every run
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

  std::vector<std::string> note() {
    static constexpr const char* kWords[] = {"meeting", "plan", "notes", "caf\xc3\xa9", "todo",  "project",
                                             "review",  "draft", "idea", "budget",      "agent", "release"};
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < kLines; ++k) {
      if (k % 10 == 9) {
        lines.emplace_back("");
      } else if (k % 50 == 0) {
        lines.emplace_back("## Notes");
      } else {
        std::string line = "- " + std::to_string(k) + ":";
        while (line.size() < 60) {
          line += ' ';
          line += kWords[next() % std::size(kWords)];
        }
        lines.push_back(std::move(line));
      }
    }
    return lines;
  }

 private:
  std::uint64_t state_;
};

// Five edits at the given lines: replace, insert before, delete, replace, insert before.
std::vector<std::string> edited(std::vector<std::string> lines, const std::vector<std::size_t>& at,
                                const std::string& tag) {
  std::vector<std::size_t> places = at;
  std::sort(places.rbegin(), places.rend());  // from the end, so earlier indexes stay put
  for (std::size_t e = 0; e < places.size(); ++e) {
    const auto it = lines.begin() + static_cast<std::ptrdiff_t>(places[e]);
    switch (e % 3) {
      case 0: *it = tag + " changed line " + std::to_string(places[e]); break;
      case 1: lines.insert(it, tag + " inserted line " + std::to_string(places[e])); break;
      default: lines.erase(it); break;
    }
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Runs `git merge-file -p own base disk`, its output discarded; the exit code (the number
// of conflicts), or -1 when git could not be run.
int run_git_merge_file(const fs::path& own, const fs::path& base, const fs::path& disk) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args_text{"git", "merge-file", "-p", "-q", own.string(), base.string(), disk.string()};
  std::vector<char*> args;
  for (std::string& arg : args_text) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "git", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void bench_merge(const char* name, const fs::path& dir, const std::string& base, const std::string& own,
                 const std::string& disk) {
  std::optional<std::string> merged;
  const double ours = best_ms(kRuns, [&] { merged = tamsel::merge_three_way(base, own, disk); });

  write(dir / "base", base);
  write(dir / "own", own);
  write(dir / "disk", disk);
  int conflicts = 0;
  const double git = best_ms(kRuns, [&] { conflicts = run_git_merge_file(dir / "own", dir / "base", dir / "disk"); });

  std::printf("merge %-10s  %8.3f ms best of %d (%s)   git merge-file -p %8.3f ms (%s)\n", name, ours, kRuns,
              merged ? "merged" : "no merge: kept", git,
              conflicts == 0   ? "clean"
              : conflicts < 0 ? "could not run"
                              : "conflicts");
}

void bench_diff(const char* name, const std::string& old_text, const std::string& new_text) {
  std::string diff;
  const double ms = best_ms(kRuns, [&] { diff = tamsel::unified_diff(old_text, new_text); });
  std::printf("unified_diff %-22s  %8.3f ms best of %d (%zu bytes of diff)\n", name, ms, kRuns, diff.size());
}

}  // namespace

int main() {
  Generator gen(0x9e3779b97f4a7c15ULL);
  const std::vector<std::string> lines = gen.note();
  const std::string base = joined(lines);
  const std::string own_clustered = joined(edited(lines, {1000, 1400, 1800, 2200, 2600}, "own"));
  const std::string disk_clustered = joined(edited(lines, {3000, 3300, 3600, 3900, 4200}, "disk"));
  const std::string own_spread = joined(edited(lines, {500, 1500, 2500, 3500, 4500}, "own"));
  const std::string disk_spread = joined(edited(lines, {1000, 2000, 3000, 4000, 4900}, "disk"));

  const std::optional<fs::path> made = tamsel::bench::make_temp_folder("tamsel-merge-bench");
  if (!made) return 1;
  const fs::path dir = *made;

  std::printf("note: %zu lines, %zu bytes\n", lines.size(), base.size());
  bench_merge("clustered", dir, base, own_clustered, disk_clustered);
  bench_merge("spread", dir, base, own_spread, disk_spread);

  bench_diff("5 edits within limit", base, own_clustered);
  bench_diff("5 edits spread (block)", base, own_spread);
  Generator other(0x2545f4914f6cdd1dULL);
  bench_diff("unrelated texts (block)", base, joined(other.note()));

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
