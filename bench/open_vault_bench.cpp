// Opening an existing 10,000-note synthetic vault, and listing its tree again as load_tree
// does, beside `find` over the same folder; each best of 5 on a warm cache. Prints the
// figures; never fails on a time.
//
// The benchmarks link the core only, not the desktop's command bridge, so the opening is
// measured as the disk work the desktop does when it opens a vault that is already laid
// out: the application-folder check, the layout, the legacy migration, the agent guide and
// the tree (the settings save and the asset allowance touch no vault file).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "bench_util.h"
#include "platform/clock.h"
#include "synthetic_vault.h"
#include "vault_setup/agent_guide.h"
#include "vault_setup/legacy.h"
#include "vault_store/layout.h"

namespace {
namespace fs = std::filesystem;

std::size_t count_notes(const std::vector<tamsel::TreeNode>& nodes) {
  std::size_t n = 0;
  for (const tamsel::TreeNode& node : nodes) n += node.children ? count_notes(*node.children) : 1;
  return n;
}

}  // namespace

int main() {
  const std::optional<fs::path> made = tamsel::bench::make_temp_folder("tamsel-open-vault-bench");
  if (!made) return 1;
  const fs::path root = *made;
  tamsel::bench::SyntheticVaultOptions options;
  options.notes = 10000;
  options.seed = 7;
  const tamsel::bench::SyntheticVault vault = tamsel::bench::generate_synthetic_vault(root, options);
  std::printf("vault: %zu notes, %.1f MiB, in %s\n", vault.rels.size(), static_cast<double>(vault.bytes) / 1048576.0,
              root.c_str());

  const tamsel::platform::SystemClock clock;
  // The first opening lays the vault out and writes the agent guide; the ones measured find
  // it all in place, as every later start does.
  if (auto laid_out = tamsel::vault_store::ensure_vault_layout(root); !laid_out) {
    std::fprintf(stderr, "ensure_vault_layout: %s\n", laid_out.error().message().c_str());
    return 1;
  }
  (void)tamsel::agent_guide::write_agent_guide(root);

  constexpr int kRuns = 5;
  std::size_t listed = 0;
  bool failed = false;
  const double open_best = tamsel::bench::best_ms(kRuns, [&] {
    (void)tamsel::vault_store::is_vault_folder(root);
    if (!tamsel::vault_store::ensure_vault_layout(root)) failed = true;
    (void)tamsel::legacy::migrate_legacy_data(root, clock);
    (void)tamsel::agent_guide::write_agent_guide(root);
    const auto tree = tamsel::vault_store::list_note_tree(root);
    if (!tree) failed = true;
    else listed = count_notes(*tree);
  });
  const double tree_best = tamsel::bench::best_ms(kRuns, [&] {
    const auto tree = tamsel::vault_store::list_note_tree(root);
    if (!tree) failed = true;
  });
  if (failed) {
    std::fprintf(stderr, "opening the vault failed\n");
    return 1;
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
  if (std::sscanf(output->c_str(), "%ld", &found) != 1) found = -1;

  std::printf("open vault:     %8.2f ms best of %d (%zu notes in the tree)\n", open_best, kRuns, listed);
  std::printf("load_tree:      %8.2f ms best of %d\n", tree_best, kRuns);
  std::printf("find | wc -l:   %8.2f ms best of %d (%ld notes)\n", find_best, kRuns, found);
  std::printf("ratio open/find: %.2f, tree/find: %.2f\n", open_best / find_best, tree_best / find_best);

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
