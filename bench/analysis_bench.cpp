// Times the whole-vault analyses on a 10,000-note synthetic vault in which 9,000 notes link
// to one hub note: its backlinks, the link graph, the vault's tags and the hub's unlinked
// mentions, each best of 3 on a warm cache, beside `rg -c` over the same notes folder run
// from this program. Prints the figures and the ratios; never fails on a time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "backlinks.h"
#include "graph.h"
#include "mentions.h"
#include "synthetic_vault.h"
#include "tags.h"

namespace {
namespace fs = std::filesystem;

constexpr int kRuns = 3;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Single-quoted for /bin/sh.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The best time of fn over kRuns runs; fn returns a count to print.
double best_of(const std::function<std::size_t()>& fn, std::size_t& count) {
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    count = fn();
    best = std::min(best, ms_since(start));
  }
  return best;
}

// `rg -c -F word folder`, read to the end: the number of files with a match.
std::size_t ripgrep(const std::string& word, const fs::path& folder) {
  const std::string command = "rg -c -F -- " + shell_quote(word) + " " + shell_quote(folder.string());
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    std::perror("popen");
    std::exit(1);
  }
  std::size_t files = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) ++files;
  ::pclose(pipe);
  return files;
}

void report(const char* what, const std::function<std::size_t()>& fn, const std::string& word, const fs::path& notes) {
  std::size_t ours = 0;
  std::size_t theirs = 0;
  const double ours_ms = best_of(fn, ours);
  const double rg_ms = best_of([&] { return ripgrep(word, notes); }, theirs);
  std::printf("%-18s %8.2f ms (%6zu)   rg -c %-14s %8.2f ms (%6zu files)   ratio %.2f\n", what, ours_ms, ours,
              ("'" + word + "'").c_str(), rg_ms, theirs, ours_ms / rg_ms);
}

template <class T>
std::size_t size_or_die(const tamsel::Result<T>& result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", what, result.error().message().c_str());
    std::exit(1);
  }
  return result->size();
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "tamsel-analysis-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  tamsel::bench::SyntheticVaultOptions options;
  options.notes = 10000;
  options.hub_linkers = 9000;
  options.seed = 42;
  const tamsel::bench::SyntheticVault vault = tamsel::bench::generate_synthetic_vault(root, options);
  const fs::path notes = root / "notes";
  const std::string hub_name(tamsel::note_link_name(vault.hub_rel));
  std::printf("vault: %zu notes, %.1f MiB, hub %s, in %s\n", vault.rels.size(),
              static_cast<double>(vault.bytes) / 1048576.0, vault.hub_rel.c_str(), root.c_str());

  report("backlinks", [&] { return size_or_die(tamsel::collect_backlinks(root, vault.hub_rel), "backlinks"); },
         hub_name, notes);
  report("link graph", [&] {
    const auto graph = tamsel::build_link_graph(root);
    if (!graph) std::exit(1);
    return graph->edges.size();
  }, "[[", notes);
  report("tags", [&] { return size_or_die(tamsel::count_tags(root), "tags"); }, "#", notes);
  report("unlinked mentions", [&] { return size_or_die(tamsel::find_unlinked_mentions(root, vault.hub_rel), "mentions"); },
         hub_name, notes);

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
