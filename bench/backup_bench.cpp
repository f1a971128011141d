// A backup of the 10,000-note synthetic vault beside `zip -r -q` of the same two folders
// (goal: at most 1.2 times its time; Deflate dominates both), with the peak memory of the
// process, which should stay near that of one file at a time.
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "backup/archive.h"
#include "bench_util.h"
#include "platform/clock.h"
#include "synthetic_vault.h"

namespace fs = std::filesystem;

namespace {

// The figure is a high-water mark for this process alone: it never falls, and child processes such
// as zip are not in it.
double peak_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB, so 51200 prints as 50.0 MiB.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main() {
  const auto made = tamsel::bench::make_temp_folder("tamsel-backup-bench");
  if (!made) return 1;
  const fs::path root = *made / "vault";
  tamsel::bench::SyntheticVaultOptions options;
  options.notes = 10000;
  options.paragraphs = 16;
  options.seed = 7;
  const tamsel::bench::SyntheticVault vault = tamsel::bench::generate_synthetic_vault(root, options);
  fs::create_directories(root / ".tamsel" / "templates");
  std::printf("vault: %zu notes, %.1f MiB, in %s\n", vault.rels.size(), static_cast<double>(vault.bytes) / 1048576.0,
              root.c_str());

  // Kept beside the vault, not inside it, so no run archives the output of an earlier one.
  const fs::path backups = *made / "backups";
  const tamsel::platform::SystemClock clock;
  // Read after the vault is generated, since that work may already have raised the peak; the later
  // reading exceeds this one only if the backups needed more.
  const double before_mib = peak_mib();
  std::uint64_t size = 0;
  const double ours = tamsel::bench::best_ms(3, [&] {
    const auto record = tamsel::backup::create_backup(root, "vault", backups, clock);
    if (!record) {
      std::fprintf(stderr, "backup_bench: %s\n", record.error().message().c_str());
      std::exit(1);
    }
    // Each run overwrites this, so the size printed is that of the last run, not of the fastest.
    size = record->size;
  });
  const double after_mib = peak_mib();

  const fs::path zip_out = *made / "zip-r.zip";
  // zip updates an archive that already exists, so without the rm the second and third runs would
  // do different work from the first. The cd keeps the stored names relative to the vault, and the
  // && chain makes a failure of any step reach the exit status checked below. Shell start-up and
  // the rm count in the measured time.
  const std::string command = "cd " + tamsel::bench::shell_quote(root.string()) + " && rm -f " +
                              tamsel::bench::shell_quote(zip_out.string()) + " && zip -r -q " +
                              tamsel::bench::shell_quote(zip_out.string()) + " notes .tamsel";
  const double theirs = tamsel::bench::best_ms(3, [&] {
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "backup_bench: zip failed\n");
      std::exit(1);
    }
  });
  // Passing an error code keeps file_size and remove_all from throwing, so neither can end the
  // program before its figures are out.
  std::error_code ec;
  std::printf("create_backup %8.1f ms (%.1f MiB)   zip -r -q %8.1f ms (%.1f MiB)   ratio %.2f (goal: at most 1.2)\n",
              ours, static_cast<double>(size) / 1048576.0, theirs,
              static_cast<double>(fs::file_size(zip_out, ec)) / 1048576.0, ours / theirs);
  std::printf("peak memory: %.1f MiB before the backups, %.1f MiB after\n", before_mib, after_mib);
  fs::remove_all(*made, ec);
  return 0;
}
