// Times the whole-vault analyses on a 10,000-note synthetic vault in which 9,000 notes link
// to one hub note: its backlinks, the link graph, the vault's tags and the hub's unlinked
// mentions, each best of 3 on a warm cache, beside `rg -c` over the same notes folder run
// from this program. Prints the figures and the ratios; never fails on a time.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "links/backlinks.h"
#include "bench_util.h"
#include "links/graph.h"
#include "links/mentions.h"
#include "synthetic_vault.h"
#include "markdown/tags.h"

namespace {
namespace fs = std::filesystem;
using tamsel::bench::shell_quote;

constexpr int kRuns = 3;

// The best time of fn over kRuns runs; fn returns a count to print.
double best_of(const std::function<std::size_t()>& fn, std::size_t& count) {
  return tamsel::bench::best_ms(kRuns, [&] { count = fn(); });
}

// `rg -c -F word folder`, read to the end: the number of files with a match.
std::size_t ripgrep(const std::string& word, const fs::path& folder) {
  const std::string command = "rg -c -F -- " + shell_quote(word) + " " + shell_quote(folder.string());
  const std::optional<std::string> output = tamsel::bench::shell_output(command);
  if (!output) {
    std::perror("popen");
    std::exit(1);
  }
  return static_cast<std::size_t>(tamsel::bench::count_lines(*output));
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
  const std::optional<fs::path> made = tamsel::bench::make_temp_folder("tamsel-analysis-bench");
  if (!made) return 1;
  const fs::path root = *made;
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
