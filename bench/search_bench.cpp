// Times the quick note search and the vault search over synthetic vaults of 10,000 and
// 100,000 notes, each beside `rg -i -c -F` for the same words over the same folder, run
// from this program with an argument vector and its output read through a pipe. Best of 3
// rounds on a warm cache, the rounds taking turns between our search and rg and over the
// sizes; prints the figures, the ratios, each side's growth and the peak resident memory;
// never fails on a time.
//
//   search_bench [notes...]     (default 10000 100000)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "search/note_texts.h"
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

// One case: our search in-process and rg over the same folder, their best times by vault.
struct Case {
  std::string name;
  std::function<std::string(const fs::path& root)> ours;  // runs once; says what it found
  std::function<std::vector<std::string>(const fs::path& notes)> rg_args;
  std::vector<double> ours_ms;
  std::vector<double> rg_ms;
  std::vector<std::string> found;
  std::vector<long> rg_files;
};

// Runs the cases kRuns rounds over every vault, each case's search and rg taking turns, so
// load from elsewhere on the machine falls on both, and on every size, alike; then prints
// the figures, the ratios and each side's growth from the smallest vault to the largest.
void run_cases(std::vector<Case>& cases, const std::vector<fs::path>& roots, const std::vector<std::size_t>& counts) {
  for (Case& c : cases) {
    c.ours_ms.assign(roots.size(), 1e300);
    c.rg_ms.assign(roots.size(), 1e300);
    c.found.assign(roots.size(), "");
    c.rg_files.assign(roots.size(), 0);
  }
  for (int round = 0; round < kRuns; ++round) {
    for (std::size_t v = 0; v < roots.size(); ++v) {
      for (Case& c : cases) {
        c.ours_ms[v] = std::min(c.ours_ms[v], best_ms(1, [&] { c.found[v] = c.ours(roots[v]); }));
        const std::vector<std::string> args = c.rg_args(roots[v] / "notes");
        c.rg_ms[v] = std::min(c.rg_ms[v], best_ms(1, [&] { c.rg_files[v] = run_rg(args); }));
      }
    }
  }
  for (std::size_t v = 0; v < roots.size(); ++v) {
    std::printf("%zu notes (best of %d interleaved rounds):\n", counts[v], kRuns);
    for (const Case& c : cases) {
      std::printf("  %-34s %8.2f ms (%s) | rg %8.2f ms (%ld files) | ratio %.2f\n", c.name.c_str(), c.ours_ms[v],
                  c.found[v].c_str(), c.rg_ms[v], c.rg_files[v], c.ours_ms[v] / c.rg_ms[v]);
    }
  }
  if (roots.size() > 1) {
    std::printf("growth from %zu to %zu notes (goal: ours no worse than rg's):\n", counts.front(), counts.back());
    for (const Case& c : cases) {
      std::printf("  %-34s ours %6.2fx   rg %6.2fx\n", c.name.c_str(), c.ours_ms.back() / c.ours_ms.front(),
                  c.rg_ms.back() / c.rg_ms.front());
    }
  }
}

Case note_search(std::string name, std::string query, std::vector<std::string> words) {
  Case c;
  c.name = std::move(name);
  c.ours = [query](const fs::path& root) {
    auto result = tamsel::run_text_search(root, query, 30);
    if (!result) std::fprintf(stderr, "run_text_search: %s\n", result.error().message().c_str());
    return std::to_string(result ? result->size() : 0) + " hits";
  };
  c.rg_args = [words](const fs::path& notes) {
    std::vector<std::string> args = {"-i", "-c", "-F"};
    for (const std::string& w : words) {
      args.push_back("-e");
      args.push_back(w);
    }
    args.push_back(notes.string());
    return args;
  };
  return c;
}

// The palette's search as the program runs it: through the note texts kept between calls
// (one set per vault, kept over the rounds), so only the walk and a status per note are left.
Case kept_note_search(std::string name, std::string query, std::vector<std::string> words) {
  Case c = note_search(std::move(name), query, std::move(words));
  auto kept = std::make_shared<std::map<fs::path, std::unique_ptr<tamsel::NoteTexts>>>();
  c.ours = [query, kept](const fs::path& root) {
    std::unique_ptr<tamsel::NoteTexts>& texts = (*kept)[root];
    if (!texts) texts = std::make_unique<tamsel::NoteTexts>();
    auto result = tamsel::run_text_search(root, query, 12, *texts);
    if (!result) std::fprintf(stderr, "run_text_search: %s\n", result.error().message().c_str());
    return std::to_string(result ? result->size() : 0) + " hits";
  };
  return c;
}

Case vault_search(std::string name, std::string query, std::optional<std::string> folder,
                  std::vector<std::string> words) {
  Case c;
  c.name = std::move(name);
  c.ours = [query, folder](const fs::path& root) {
    auto result = tamsel::run_vault_search(root, query, folder, std::nullopt);
    if (!result) std::fprintf(stderr, "run_vault_search: %s\n", result.error().message().c_str());
    return std::to_string(result ? result->totalNotes : 0) + " notes, " +
           std::to_string(result ? result->totalLines : 0) + " lines";
  };
  c.rg_args = [words, folder](const fs::path& notes) {
    std::vector<std::string> args = {"-i", "-c", "-F"};
    for (const std::string& w : words) {
      args.push_back("-e");
      args.push_back(w);
    }
    args.push_back((folder ? notes / *folder : notes).string());
    return args;
  };
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<fs::path> made = tamsel::bench::make_temp_folder("tamsel-search-bench");
  if (!made) return 1;
  const fs::path tmp = *made;
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10000, 100000};

  std::vector<fs::path> roots;
  std::vector<std::size_t> counts;
  std::vector<std::vector<std::string>> rels;
  for (const std::size_t size : sizes) {
    const fs::path root = tmp / ("vault-" + std::to_string(size));
    tamsel::bench::SyntheticVaultOptions options;
    options.notes = size;
    options.seed = 42;
    const tamsel::bench::SyntheticVault vault = tamsel::bench::generate_synthetic_vault(root, options);
    std::printf("vault: %zu notes, %.1f MiB, in %s\n", vault.rels.size(), static_cast<double>(vault.bytes) / 1048576.0,
                root.c_str());
    roots.push_back(root);
    counts.push_back(vault.rels.size());
    rels.push_back(vault.rels);
    // Warm the cache once.
    run_rg({"-i", "-c", "-F", "warm-up", (root / "notes").string()});
  }

  std::vector<Case> cases;
  cases.push_back(note_search("note search: one word", "meeting", {"meeting"}));
  cases.push_back(note_search("note search: three words", "plan budget review", {"plan", "budget", "review"}));
  cases.push_back(vault_search("vault search: phrase in a folder", "\"plan review\"", "Folder 0-1", {"plan review"}));
  cases.push_back(vault_search("vault search: nearly every line", "e", std::nullopt, {"e"}));
  run_cases(cases, roots, counts);

  // Texts are kept once their last write has settled; the notes were written just now.
  std::this_thread::sleep_for(std::chrono::milliseconds(tamsel::NoteTexts::kSettledMs + 500));
  std::vector<Case> kept;
  kept.push_back(kept_note_search("kept texts: one letter", "n", {"n"}));
  kept.push_back(kept_note_search("kept texts: two words", "note 12", {"note", "12"}));
  // The first search reads and keeps the texts; the best of the rounds is a search after it.
  for (Case& c : kept)
    for (const fs::path& root : roots) c.ours(root);
  run_cases(kept, roots, counts);

  // The same vaults with a few lines of Chinese in every note.
  for (std::size_t v = 0; v < roots.size(); ++v) {
    static const char* const kWords[] = {"会议", "预算", "计划", "讨论", "明天", "项目", "记录", "问题"};
    std::uint64_t state = 7;
    for (const std::string& rel : rels[v]) {
      std::string text = "\n";
      for (int line = 0; line < 3; ++line) {
        for (int w = 0; w < 12; ++w) {
          state = state * 6364136223846793005ULL + 1442695040888963407ULL;
          text += kWords[(state >> 33) % 8];
        }
        text += "。\n";
      }
      std::FILE* file = std::fopen((roots[v] / "notes" / rel).c_str(), "ab");
      if (file == nullptr) return 1;
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
  }
  std::vector<Case> cjk;
  cjk.push_back(note_search("CJK note search", "预算", {"预算"}));
  cjk.push_back(vault_search("CJK vault search", "预算 会议", std::nullopt, {"预算", "会议"}));
  cjk.push_back(vault_search("cased non-ASCII vault search", "Überall", std::nullopt, {"Überall"}));
  run_cases(cjk, roots, counts);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak RSS: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);

  std::error_code ec;
  fs::remove_all(tmp, ec);
  return 0;
}
