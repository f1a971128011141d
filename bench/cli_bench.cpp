// Times `tamsel list`, `tamsel tasks`, `tamsel search` and `tamsel backlinks` on synthetic
// vaults of 10,000 and 100,000 notes beside the system tools that do the same walking and
// reading (`find notes -name '*.md' -printf '%T@ %p\n'`, `rg -c -F -- '- [ ]' notes`,
// `rg -i -c -F budget notes`, `rg -c -F` for the linked note's name), each started by this
// program with its output thrown away, best of 7 rounds on a warm cache, in wall time and in
// CPU time (user and system, from the child's own resource use). The rounds take turns over
// the vault sizes and between each command and its anchor, so load from elsewhere on the
// machine falls on all of them alike. Prints the figures, the ratios
// beside the anchor and each side's growth from the smaller vault to the larger; then the
// two listings in-process through the tool dispatcher (`list_notes`, `list_tasks`), and one
// note of 200,000 open tasks. Never fails on a time.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_BENCH=ON -DTAMSEL_TESTS=OFF
//   ninja -C build/bench && build/bench/cli_bench [notes...]    # default 10000 100000;
//                                                                # TAMSEL_BIN to time another executable
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "tools/tools.h"
#include "platform/clock.h"
#include "synthetic_vault.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using tamsel::bench::best_ms;
using tamsel::bench::shell_quote;

constexpr int kRuns = 7;

// The executable beside this benchmark, unless TAMSEL_BIN names another.
fs::path tamsel_binary(const char* argv0) {
  if (const char* given = std::getenv("TAMSEL_BIN")) return fs::absolute(given);
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (ec ? fs::absolute(argv0) : self).parent_path() / "tamsel";
}

void run_or_die(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "cli_bench: failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// The best wall time and the best CPU time (user + system) of a program's runs.
struct Cost {
  double wall_ms = 1e300;
  double cpu_ms = 1e300;
};

// Runs `argv` in `folder` once with its output thrown away and keeps its costs in `best`
// when they are lower; exits on a failure.
void run_once(const fs::path& folder, const std::vector<std::string>& argv, Cost& best) {
  std::vector<char*> args;
  std::vector<std::string> copies = argv;
  for (std::string& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  if (spawned != 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cli_bench: failed: %s\n", argv[0].c_str());
    std::exit(1);
  }
  best.wall_ms = std::min(best.wall_ms, tamsel::bench::ms_since(start));
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
  best.cpu_ms = std::min(best.cpu_ms, ms(usage.ru_utime) + ms(usage.ru_stime));
}

// One command of ours and its anchor, with their costs at each vault size.
struct Comparison {
  const char* what;
  const char* anchor_name;
  std::vector<Cost> ours;
  std::vector<Cost> anchor;
  std::vector<std::vector<std::string>> ours_argv;    // by vault size
  std::vector<std::vector<std::string>> anchor_argv;  // by vault size
};

void print_pair(const Comparison& c, std::size_t i) {
  const Cost& o = c.ours[i];
  const Cost& a = c.anchor[i];
  std::printf("  %-18s wall %8.2f ms  cpu %8.2f ms | %-34s wall %8.2f ms  cpu %8.2f ms | ratio wall %.2f  cpu %.2f\n",
              c.what, o.wall_ms, o.cpu_ms, c.anchor_name, a.wall_ms, a.cpu_ms, o.wall_ms / a.wall_ms,
              o.cpu_ms / a.cpu_ms);
}

// The tool's best time in this process, as the command line and agents get its answer (the
// pretty text), with the number of items it listed.
double best_tool_ms(const fs::path& root, const char* tool, std::size_t& items) {
  const tamsel::platform::SystemClock clock;
  const tamsel::cli::ToolEnv env{root, clock};
  std::string text;
  const double ms = best_ms(kRuns, [&] {
    auto answer = tamsel::cli::call_tool_text(env, tamsel::CliAccess::ReadOnly, tool, nlohmann::json::object());
    if (!answer) {
      std::fprintf(stderr, "cli_bench: %s failed: %s\n", tool, answer.error().message().c_str());
      std::exit(1);
    }
    text = std::move(*answer);
  });
  // Every item of either listing is an object of its own line in the pretty text.
  items = 0;
  for (std::size_t at = text.find("\n  {"); at != std::string::npos; at = text.find("\n  {", at + 1)) ++items;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path bin = tamsel_binary(argv[0]);
  if (!fs::exists(bin)) {
    std::fprintf(stderr, "cli_bench: %s is missing; build it (ninja -C build/bench tamsel) or set TAMSEL_BIN\n",
                 bin.c_str());
    return 1;
  }
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10000, 100000};

  const std::optional<fs::path> made = tamsel::bench::make_temp_folder("tamsel-cli-bench");
  if (!made) return 1;
  const fs::path tmp = *made;
  // The runs count their usage in a per-user folder of their own.
  const fs::path appdata = tmp / "appdata";
  fs::create_directories(appdata);
  ::setenv("APPDATA", appdata.c_str(), 1);
  ::unsetenv("DO_NOT_TRACK");

  // One note of 200,000 open tasks, first, so that the peak memory of the children is its own.
  const fs::path big = tmp / "big";
  fs::create_directories(big / "notes");
  {
    std::ofstream out(big / "notes" / "Tasks.md", std::ios::binary);
    for (int i = 0; i < 200000; ++i) out << "- [ ] task number " << i << " #todo\n";
  }
  const std::string big_tasks =
      shell_quote(bin.string()) + " tasks --vault " + shell_quote(big.string()) + " > /dev/null";
  run_or_die(big_tasks);
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const double big_ms = best_ms(kRuns, [&] { run_or_die(big_tasks); });
  std::size_t big_items = 0;
  const double big_tool_ms = best_tool_ms(big, "list_tasks", big_items);
  std::printf("one note of 200,000 open tasks: tamsel tasks %.2f ms (peak %.1f MiB), list_tasks in-process %.2f ms "
              "(%zu tasks) (goal: under 1000 ms)\n",
              big_ms, static_cast<double>(usage.ru_maxrss) / 1024.0, big_tool_ms, big_items);

  const std::string tamsel = bin.string();
  std::vector<Comparison> rows = {
      {"tamsel list", "find notes -name '*.md' -printf", {}, {}},
      {"tamsel tasks", "rg -c -F -- '- [ ]' notes", {}, {}},
      {"tamsel search", "rg -i -c -F budget notes", {}, {}},
      {"tamsel backlinks", "rg -c -F <linked name> notes", {}, {}},
  };
  // Every vault is made first, so that the rounds can take turns over sizes and commands:
  // a spell of load on the shared machine then falls on ours and the anchor, and on both
  // sizes, alike.
  std::vector<fs::path> roots;
  std::vector<std::size_t> counts;
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    const fs::path root = tmp / ("vault-" + std::to_string(sizes[s]));
    tamsel::bench::SyntheticVaultOptions options;
    options.notes = sizes[s];
    options.seed = 42;
    options.hub_linkers = sizes[s] / 10;
    const tamsel::bench::SyntheticVault vault = tamsel::bench::generate_synthetic_vault(root, options);
    std::printf("vault: %zu notes, %.1f MiB, in %s\n", vault.rels.size(), static_cast<double>(vault.bytes) / 1048576.0,
                root.c_str());
    roots.push_back(root);
    counts.push_back(vault.rels.size());
    const std::string hub = vault.hub_rel;
    const std::string hub_name = fs::path(hub).stem().string();
    const auto add = [&](Comparison& c, std::vector<std::string> ours, std::vector<std::string> anchor) {
      c.ours_argv.push_back(std::move(ours));
      c.anchor_argv.push_back(std::move(anchor));
      c.ours.emplace_back();
      c.anchor.emplace_back();
    };
    add(rows[0], {tamsel, "list", "--vault", "."}, {"find", "notes", "-name", "*.md", "-printf", "%T@ %p\n"});
    add(rows[1], {tamsel, "tasks", "--vault", "."}, {"rg", "-c", "-F", "--", "- [ ]", "notes"});
    add(rows[2], {tamsel, "search", "budget", "--vault", "."}, {"rg", "-i", "-c", "-F", "budget", "notes"});
    add(rows[3], {tamsel, "backlinks", hub, "--vault", "."}, {"rg", "-c", "-F", hub_name, "notes"});
  }
  // The files just written are on their way to the disk; the timings should not share it.
  ::sync();
  // One warm-up run of each, so the first round does not pay for a cold cache.
  for (std::size_t s = 0; s < roots.size(); ++s) {
    for (Comparison& c : rows) {
      Cost ignored;
      run_once(roots[s], c.ours_argv[s], ignored);
      run_once(roots[s], c.anchor_argv[s], ignored);
    }
  }
  for (int round = 0; round < kRuns; ++round) {
    for (std::size_t s = 0; s < roots.size(); ++s) {
      for (Comparison& c : rows) {
        run_once(roots[s], c.ours_argv[s], c.ours[s]);
        run_once(roots[s], c.anchor_argv[s], c.anchor[s]);
      }
    }
  }

  for (std::size_t s = 0; s < roots.size(); ++s) {
    std::printf("%zu notes (best of %d interleaved rounds; goal: wall at most 1x the anchor, and for list CPU at most "
                "1.2x):\n",
                counts[s], kRuns);
    for (const Comparison& c : rows) print_pair(c, s);
    if (s == 0) {
      std::size_t notes = 0;
      std::size_t tasks = 0;
      const double list_ms = best_tool_ms(roots[s], "list_notes", notes);
      const double tasks_ms = best_tool_ms(roots[s], "list_tasks", tasks);
      std::printf("  in-process:        list_notes %8.2f ms (%zu notes)   list_tasks %8.2f ms (%zu tasks)\n", list_ms,
                  notes, tasks_ms, tasks);
    }
  }
  for (const fs::path& root : roots) {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  if (sizes.size() > 1) {
    std::printf("growth from %zu to %zu notes, in wall time (goal: ours no worse than the anchor's):\n", sizes.front(),
                sizes.back());
    for (const Comparison& c : rows) {
      std::printf("  %-18s %6.2fx   %-34s %6.2fx\n", c.what, c.ours.back().wall_ms / c.ours.front().wall_ms,
                  c.anchor_name, c.anchor.back().wall_ms / c.anchor.front().wall_ms);
    }
  }

  std::error_code ec;
  fs::remove_all(tmp, ec);
  return 0;
}
