// The import of a generated folder of another application's notes (10,000 notes in 50
// folders, 20,000 wiki links between them, 1,000 images) beside `cp -r` of the same folder
// (goal: at most 3 times its time), with the peak memory of the process.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_util.h"
#include "documents/import/folder_import.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNotes = 10000;
constexpr int kFolders = 50;
constexpr int kImages = 1000;

// Linux reports ru_maxrss in KiB, so one division by 1024 gives MiB. It is a high-water mark: it
// never falls, even after memory is freed.
double peak_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Notes "Folder {f}/Note {n}.md" of a few paragraphs, each with two wiki links to other notes
// (some with an alias or a heading) and every tenth with an image embed; images of 4-16 KiB.
std::uint64_t generate_source(const fs::path& src) {
  // The fixed seed makes every run generate the same source. Each draw depends on those before it,
  // so adding or dropping one changes all later links, image sizes and bytes.
  std::mt19937 rng(7);
  std::uint64_t bytes = 0;
  // The folders come first because an ofstream creates a file but not its missing parent
  // directories.
  for (int f = 0; f < kFolders; ++f) fs::create_directories(src / ("Folder " + std::to_string(f)));
  fs::create_directories(src / "attachments");
  const std::string filler =
      "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
      "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris.\n\n";
  for (int n = 0; n < kNotes; ++n) {
    // The remainder stays within 0 to kNotes - 1, so every link names a note that is generated. A
    // note may link to itself or to the same note twice.
    const int a = static_cast<int>(rng() % kNotes);
    const int b = static_cast<int>(rng() % kNotes);
    std::string text = "# Note " + std::to_string(n) + "\n\n" + filler + "See [[Note " + std::to_string(a) +
                       "]] and [[Note " + std::to_string(b) + (n % 3 == 0 ? "#Heading|later]]" : "]]") + ".\n\n" +
                       filler + "```\ncode [[not a link]]\n```\n";
    // Notes 0, 10, ... 9990 embed images 0 to 999, so each image is embedded once. This relies on
    // kImages being a tenth of kNotes.
    if (n % 10 == 0) text += "![[image " + std::to_string(n / 10) + ".png]]\n";
    text += filler;
    write(src / ("Folder " + std::to_string(n % kFolders)) / ("Note " + std::to_string(n) + ".md"), text);
    bytes += text.size();
  }
  for (int i = 0; i < kImages; ++i) {
    // Sizes run from 4096 to 16383 bytes.
    std::string image(4096 + rng() % 12288, '\0');
    for (char& c : image) c = static_cast<char>(rng());
    write(src / "attachments" / ("image " + std::to_string(i) + ".png"), image);
    bytes += image.size();
  }
  return bytes;
}

}  // namespace

int main() {
  const auto made = tamsel::bench::make_temp_folder("tamsel-import-bench");
  if (!made) return 1;
  const fs::path src = *made / "Source";
  const std::uint64_t bytes = generate_source(src);
  std::printf("source: %d notes, %d wiki links, %d images, %.1f MiB, in %s\n", kNotes, 2 * kNotes, kImages,
              static_cast<double>(bytes) / 1048576.0, src.c_str());

  // Both timed lambdas advance this counter, so each run writes to a fresh folder. With an
  // existing target, `cp -r` would put the source inside it instead.
  int run = 0;
  std::uint64_t unresolved = 0;
  // Taken after the source is generated, so the generator's own peak is already in this figure.
  const double before_mib = peak_mib();
  const double ours = tamsel::bench::best_ms(3, [&] {
    const fs::path vault = *made / ("vault-" + std::to_string(run++));
    fs::create_directories(vault / "notes");
    const auto report = tamsel::documents::import_folder(vault, src.string(), tamsel::SourceKind::Obsidian);
    // A failed or incomplete import ends the program, so no time is printed for it.
    if (!report || report->notes != kNotes || report->images != kImages) {
      std::fprintf(stderr, "import_bench: %s\n", report ? "wrong counts" : report.error().message().c_str());
      std::exit(1);
    }
    unresolved = report->unresolved;
  });
  const double after_mib = peak_mib();

  // This time includes starting a shell and the cp process.
  const double theirs = tamsel::bench::best_ms(3, [&] {
    const fs::path copy = *made / ("copy-" + std::to_string(run++));
    const std::string command =
        "cp -r " + tamsel::bench::shell_quote(src.string()) + " " + tamsel::bench::shell_quote(copy.string());
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "import_bench: cp failed\n");
      std::exit(1);
    }
  });

  std::printf("import: %.0f ms (unresolved links: %llu)\n", ours, static_cast<unsigned long long>(unresolved));
  std::printf("cp -r:  %.0f ms\n", theirs);
  std::printf("ratio:  %.2f (goal: at most 3)\n", ours / theirs);
  std::printf("peak memory: %.1f MiB before the imports, %.1f MiB after\n", before_mib, after_mib);
  std::error_code ec;
  // With the error_code overload, a failed removal neither throws nor changes the exit status.
  fs::remove_all(*made, ec);
  return 0;
}
