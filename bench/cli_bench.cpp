// Times `tamsel list` and `tamsel tasks` on a 10,000-note synthetic vault beside the system
// tools that do the same walking and reading (`find notes -name '*.md'` and
// `rg -c -F -- '- [ ]' notes`), each best of 5 on a warm cache with its output thrown away;
// then the same two listings in-process through the tool dispatcher (`list_notes`,
// `list_tasks`), and one note of 200,000 open tasks. Prints the figures and the ratios;
// never fails on a time.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_BENCH=ON -DTAMSEL_TESTS=OFF
//   ninja -C build/bench && build/bench/cli_bench      # TAMSEL_BIN to time another executable
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bench_util.h"
#include "tools/tools.h"
#include "platform/clock.h"
#include "synthetic_vault.h"

namespace {
namespace fs = std::filesystem;
using tamsel::bench::best_ms;
using tamsel::bench::shell_quote;

constexpr int kRuns = 5;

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

double best_command_ms(const std::string& command) {
  return best_ms(kRuns, [&] { run_or_die(command); });
}

void compare(const char* what, const std::string& ours, const char* anchor_name, const std::string& anchor) {
  const double ours_ms = best_command_ms(ours);
  const double anchor_ms = best_command_ms(anchor);
  std::printf("%-14s %8.2f ms   %-28s %8.2f ms   ratio %.2f (goal: at most 2)\n", what, ours_ms, anchor_name,
              anchor_ms, ours_ms / anchor_ms);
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

int main(int, char** argv) {
  const fs::path bin = tamsel_binary(argv[0]);
  if (!fs::exists(bin)) {
    std::fprintf(stderr, "cli_bench: %s is missing; build it (ninja -C build/bench tamsel) or set TAMSEL_BIN\n",
                 bin.c_str());
    return 1;
  }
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
  const double big_ms = best_command_ms(big_tasks);
  std::size_t big_items = 0;
  const double big_tool_ms = best_tool_ms(big, "list_tasks", big_items);
  std::printf("one note of 200,000 open tasks: tamsel tasks %.2f ms (peak %.1f MiB), list_tasks in-process %.2f ms "
              "(%zu tasks) (goal: under 1000 ms)\n",
              big_ms, static_cast<double>(usage.ru_maxrss) / 1024.0, big_tool_ms, big_items);

  const fs::path root = tmp / "vault";
  tamsel::bench::SyntheticVaultOptions options;
  options.notes = 10000;
  options.seed = 42;
  const tamsel::bench::SyntheticVault vault = tamsel::bench::generate_synthetic_vault(root, options);
  std::printf("vault: %zu notes, %.1f MiB, in %s\n", vault.rels.size(), static_cast<double>(vault.bytes) / 1048576.0,
              root.c_str());
  // The files just written are on their way to the disk; the timings should not share it.
  ::sync();

  const std::string in_root = "cd " + shell_quote(root.string()) + " && ";
  const std::string tamsel = shell_quote(bin.string());
  compare("tamsel list", in_root + tamsel + " list --vault . > /dev/null", "find notes -name '*.md'",
          in_root + "find notes -name '*.md' > /dev/null");
  compare("tamsel tasks", in_root + tamsel + " tasks --vault . > /dev/null", "rg -c -F -- '- [ ]' notes",
          in_root + "rg -c -F -- '- [ ]' notes > /dev/null");

  std::size_t notes = 0;
  std::size_t tasks = 0;
  const double list_ms = best_tool_ms(root, "list_notes", notes);
  const double tasks_ms = best_tool_ms(root, "list_tasks", tasks);
  std::printf("in-process:    list_notes %8.2f ms (%zu notes)   list_tasks %8.2f ms (%zu tasks)\n", list_ms, notes,
              tasks_ms, tasks);

  std::error_code ec;
  fs::remove_all(tmp, ec);
  return 0;
}
