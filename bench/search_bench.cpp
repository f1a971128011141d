// Times the quick note search and the vault search over a 10,000-note synthetic vault,
// each beside `rg -i -c -F` for the same words over the same folder, run from this program
// with an argument vector and its output read through a pipe. Best of 3 on a warm cache;
// prints the figures, the ratios and the peak resident memory; never fails on a time.
//
//   search_bench [notes]     (default 10000)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "search/search.h"
#include "synthetic_vault.h"
#include "search/vault_search.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tamsel::bench::best_ms;
constexpr int kRuns = 3;

// Runs rg with `args` and reads all it writes; the number of output lines (files with a
// match) or -1 when it could not run.
long run_rg(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = "rg";
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "rg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  long lines = 0;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) lines += std::count(buffer, buffer + n, '\n');
  ::close(fds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return lines;
}

void report(const char* name, double ours, const char* what, double rg, long rg_files) {
  std::printf("%-34s %8.2f ms (%s) | rg %8.2f ms (%ld files) | ratio %.2f\n", name, ours, what, rg, rg_files,
              ours / rg);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<fs::path> made = tamsel::bench::make_temp_folder("tamsel-search-bench");
  if (!made) return 1;
  const fs::path root = *made;
  tamsel::bench::SyntheticVaultOptions options;
  options.notes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  options.seed = 42;
  const tamsel::bench::SyntheticVault vault = tamsel::bench::generate_synthetic_vault(root, options);
  const fs::path notes = root / "notes";
  std::printf("vault: %zu notes, %.1f MiB, in %s\n", vault.rels.size(), static_cast<double>(vault.bytes) / 1048576.0,
              root.c_str());

  const auto note_search = [&](const char* name, const std::string& query, const std::vector<std::string>& rg_args) {
    std::size_t hits = 0;
    const double ours = best_ms(kRuns, [&] {
      auto result = tamsel::run_text_search(root, query, 30);
      if (!result) std::fprintf(stderr, "run_text_search: %s\n", result.error().message().c_str());
      hits = result ? result->size() : 0;
    });
    long files = 0;
    const double rg = best_ms(kRuns, [&] { files = run_rg(rg_args); });
    const std::string what = std::to_string(hits) + " hits";
    report(name, ours, what.c_str(), rg, files);
  };
  const auto vault_search = [&](const char* name, const std::string& query, std::optional<std::string> folder,
                                const std::vector<std::string>& rg_args) {
    std::uint64_t found = 0;
    std::uint64_t lines = 0;
    const double ours = best_ms(kRuns, [&] {
      auto result = tamsel::run_vault_search(root, query, folder, std::nullopt);
      if (!result) std::fprintf(stderr, "run_vault_search: %s\n", result.error().message().c_str());
      found = result ? result->totalNotes : 0;
      lines = result ? result->totalLines : 0;
    });
    long files = 0;
    const double rg = best_ms(kRuns, [&] { files = run_rg(rg_args); });
    const std::string what = std::to_string(found) + " notes, " + std::to_string(lines) + " lines";
    report(name, ours, what.c_str(), rg, files);
  };

  // Warm the cache once.
  run_rg({"-i", "-c", "-F", "warm-up", notes.string()});

  note_search("note search: one word", "meeting", {"-i", "-c", "-F", "meeting", notes.string()});
  note_search("note search: three words", "plan budget review",
              {"-i", "-c", "-F", "-e", "plan", "-e", "budget", "-e", "review", notes.string()});
  const std::string folder = "Folder 0-1";
  vault_search("vault search: phrase in a folder", "\"plan review\"", folder,
               {"-i", "-c", "-F", "plan review", (notes / folder).string()});
  vault_search("vault search: nearly every line", "e", std::nullopt, {"-i", "-c", "-F", "e", notes.string()});

  // The same vault with a few lines of Chinese in every note.
  {
    static const char* const kWords[] = {"会议", "预算", "计划", "讨论", "明天", "项目", "记录", "问题"};
    std::uint64_t state = 7;
    for (const std::string& rel : vault.rels) {
      std::string text = "\n";
      for (int line = 0; line < 3; ++line) {
        for (int w = 0; w < 12; ++w) {
          state = state * 6364136223846793005ULL + 1442695040888963407ULL;
          text += kWords[(state >> 33) % 8];
        }
        text += "。\n";
      }
      std::FILE* file = std::fopen((notes / rel).c_str(), "ab");
      if (file == nullptr) return 1;
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
  }
  note_search("CJK note search", "预算", {"-i", "-c", "-F", "预算", notes.string()});
  vault_search("CJK vault search", "预算 会议", std::nullopt,
               {"-i", "-c", "-F", "-e", "预算", "-e", "会议", notes.string()});
  vault_search("cased non-ASCII vault search", "Überall", std::nullopt, {"-i", "-c", "-F", "Überall", notes.string()});

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak RSS: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
