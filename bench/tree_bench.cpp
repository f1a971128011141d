// Lists the note tree of a 10,000-note synthetic vault and compares the time with `find`
// over the same folder, both best of 5 on a warm cache. Prints the figures; never fails on
// a time.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "bench_util.h"
#include "synthetic_vault.h"
#include "vault_store/layout.h"

namespace {
namespace fs = std::filesystem;
using tamsel::bench::ms_since;

// Counts leaves only: a node with children stands for the sum below it and adds nothing itself, so
// a folder holding two notes and a subfolder with one note gives 3, and a folder with an empty
// child list gives 0.
std::size_t count_nodes(const std::vector<tamsel::TreeNode>& nodes) {
  std::size_t n = 0;
  for (const tamsel::TreeNode& node : nodes) n += node.children ? count_nodes(*node.children) : 1;
  return n;
}

}  // namespace

int main() {
  const std::optional<fs::path> made = tamsel::bench::make_temp_folder("tamsel-tree-bench");
  if (!made) return 1;
  const fs::path root = *made;
  tamsel::bench::SyntheticVaultOptions options;
  options.notes = 10000;
  options.seed = 42;
  const tamsel::bench::SyntheticVault vault = tamsel::bench::generate_synthetic_vault(root, options);
  std::printf("vault: %zu notes, %.1f MiB, in %s\n", vault.rels.size(), static_cast<double>(vault.bytes) / 1048576.0,
              root.c_str());

  constexpr int kRuns = 5;
  // Starts above any real time, so the first run always replaces it.
  double tree_best = 1e300;
  std::size_t listed = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const auto tree = tamsel::vault_store::list_note_tree(root);
    // The clock is read before the error check and the count, and while the tree is still alive,
    // so neither counting nor freeing it enters the figure.
    const double ms = ms_since(start);
    if (!tree) {
      std::fprintf(stderr, "list_note_tree: %s\n", tree.error().message().c_str());
      return 1;
    }
    listed = count_nodes(*tree);
    tree_best = std::min(tree_best, ms);
  }

  const std::string command =
      "find " + tamsel::bench::shell_quote((root / "notes").string()) + " -name '*.md' | wc -l";
  std::optional<std::string> output;
  const double find_best = tamsel::bench::best_ms(kRuns, [&] { output = tamsel::bench::shell_output(command); });
  if (!output) {
    std::perror("popen");
    return 1;
  }
  long found = 0;
  // The %ld skips any blanks wc puts before the number; -1 marks output without a number, which a
  // 0 would pass off as an empty folder.
  if (std::sscanf(output->c_str(), "%ld", &found) != 1) found = -1;

  std::printf("list_note_tree: %8.2f ms best of %d (%zu notes)\n", tree_best, kRuns, listed);
  std::printf("find | wc -l:   %8.2f ms best of %d (%ld notes)\n", find_best, kRuns, found);
  // Above 1 the listing is slower than the pipeline: 30 ms against 20 ms prints 1.50.
  std::printf("ratio tree/find: %.2f\n", tree_best / find_best);

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
