// Times the link graph's answer, as the `link_graph` command makes it, on two vaults of
// 10,000 notes: the one the end-to-end benchmarks generate (notes in 64 folders with one wiki
// link each, and 1,000 small notes without links) and the synthetic vault of the C++
// benchmarks (five links of both kinds per note, 9,000 notes linking to one hub). For each:
// the first call in the process (fresh memory) and the median and best of the calls after
// it, of the graph built from the vault, of its JSON text and of both; then the steps of the
// build one by one (walk, reading and sort, indexes, nodes, resolving). Prints the
// answer's size and a hash of its bytes, to compare answers before and after a change;
// with a folder as argument, also writes each answer there (a second argument: how many
// calls follow the first, 9 unless told). Never fails on a time.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench_util.h"
#include "links/graph.h"
#include "records/analysis_records.h"
#include "records/json_codec.h"
#include "synthetic_vault.h"

namespace {
namespace fs = std::filesystem;
using tamsel::bench::ms_since;
using Clock = std::chrono::steady_clock;

int kRuns = 9;  // calls after the first; a second argument sets it

// The vault writeBigVault (tests/e2e/harness.mjs) writes, byte for byte.
void write_e2e_vault(const fs::path& root) {
  constexpr int kTotal = 10000;
  constexpr int kBig = 1000;
  constexpr int kSpread = kTotal - kBig;
  std::vector<std::string> folders;
  for (int a = 1; a <= 8; ++a) {
    for (int t = 1; t <= 8; ++t) folders.push_back("Area " + std::to_string(a) + "/Topic " + std::to_string(t));
  }
  for (const std::string& folder : folders) fs::create_directories(root / "notes" / folder);
  fs::create_directories(root / "notes" / "Big");
  const auto padded = [](int n, int width) {
    std::string digits = std::to_string(n);
    return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0') + digits;
  };
  const auto write = [](const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  };
  for (int i = 0; i < kSpread; ++i) {
    const std::string& folder = folders[static_cast<std::size_t>(i) % folders.size()];
    const std::string next = "Note " + padded((i + 1) % kSpread, 5);
    const std::string n = std::to_string(i);
    write(root / "notes" / folder / ("Note " + padded(i, 5) + ".md"),
          "# Note " + n + "\n\nSee [[" + next + "]] and the list below. #area" + std::to_string(i % 8 + 1) +
              "\n\n- [ ] item " + n + "\n- [x] done " + n + "\n\nSome words of text, enough to index, in paragraph " +
              n + ".\n");
  }
  for (int i = 0; i < kBig; ++i) {
    write(root / "notes" / "Big" / ("Note " + padded(i, 4) + ".md"), "# Big " + std::to_string(i) + "\n\n#big\n");
  }
}

// Page faults of this process so far (each first touch of a fresh page is one).
long page_faults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

struct Samples {
  std::vector<double> ms;
  void add(double x) { ms.push_back(x); }
  double first() const { return ms.front(); }
  // Median and best of the calls after the first.
  double median() const {
    std::vector<double> rest(ms.begin() + 1, ms.end());
    std::sort(rest.begin(), rest.end());
    return rest[rest.size() / 2];
  }
  double best() const { return *std::min_element(ms.begin() + 1, ms.end()); }
};

void print(const char* what, const Samples& s) {
  std::printf("  %-26s first %8.2f ms   median %8.2f ms   best %8.2f ms\n", what, s.first(), s.median(), s.best());
}

void measure(const char* name, const fs::path& root, const std::optional<fs::path>& answers) {
  // The command's answer, made straight from the resolved links (first: its first call is
  // the process's first).
  Samples direct;
  std::string direct_answer;
  std::vector<long> direct_faults;
  for (int run = 0; run < kRuns + 1; ++run) {
    const long faults_before = page_faults();
    const auto start = Clock::now();
    tamsel::Result<std::string> text = tamsel::link_graph_json(root);
    direct.add(ms_since(start));
    direct_faults.push_back(page_faults() - faults_before);
    if (!text) std::exit(1);
    direct_answer = std::move(*text);
  }
  Samples build;
  Samples write;
  Samples total;
  std::string answer;
  std::size_t nodes = 0;
  std::size_t edges = 0;
  std::vector<long> faults;
  for (int run = 0; run < kRuns + 1; ++run) {
    const long faults_before = page_faults();
    const auto start = Clock::now();
    const tamsel::Result<tamsel::LinkGraph> graph = tamsel::build_link_graph(root);
    if (!graph) {
      std::fprintf(stderr, "link graph: %s\n", graph.error().message().c_str());
      std::exit(1);
    }
    const double built = ms_since(start);
    const auto written_from = Clock::now();
    std::string text = tamsel::json::to_compact(*graph);
    write.add(ms_since(written_from));
    total.add(ms_since(start));
    faults.push_back(page_faults() - faults_before);
    build.add(built);
    nodes = graph->nodes.size();
    edges = graph->edges.size();
    answer = std::move(text);
  }
  std::printf("%s: %zu nodes, %zu edges, answer %zu bytes, hash %016llx\n", name, nodes, edges, answer.size(),
              static_cast<unsigned long long>(fnv1a(answer)));
  print("graph built", build);
  print("JSON written", write);
  print("whole answer", total);
  print("command's answer", direct);
  std::printf("  command's answer %s the graph's JSON\n", direct_answer == answer ? "is the same as" : "DIFFERS from");
  std::printf("  page faults: command's answer first call %ld, last %ld; graph and its JSON first call %ld, last %ld\n",
              direct_faults.front(), direct_faults.back(), faults.front(), faults.back());

  // The steps of the build, each best of kRuns.
  tamsel::GraphNotes notes;
  const double walk = tamsel::bench::best_ms(kRuns, [&] { notes = tamsel::graph_read(root); });
  const double index = tamsel::bench::best_ms(kRuns, [&] {
    tamsel::GraphIndex made;
    tamsel::graph_key_index(made, notes.rels);
  });
  const double node_list = tamsel::bench::best_ms(kRuns, [&] { (void)tamsel::graph_nodes(notes.rels); });
  std::printf("  steps (best): walk, reading and sort %.2f ms, indexes %.2f ms, nodes %.2f ms; the rest of the "
              "build (resolving, edges) %.2f ms\n",
              walk, index, node_list, build.best() - walk - index - node_list);

  if (answers) {
    std::ofstream out(*answers / (std::string(name) + ".json"), std::ios::binary | std::ios::trunc);
    out << answer;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<fs::path> answers = argc > 1 ? std::optional<fs::path>(argv[1]) : std::nullopt;
  if (argc > 2) kRuns = std::max(1, std::atoi(argv[2]));
  const std::optional<fs::path> made = tamsel::bench::make_temp_folder("tamsel-link-graph-bench");
  if (!made) return 1;
  const fs::path e2e = *made / "e2e";
  const fs::path synthetic = *made / "synthetic";
  write_e2e_vault(e2e);
  tamsel::bench::SyntheticVaultOptions options;
  options.notes = 10000;
  options.hub_linkers = 9000;
  options.seed = 42;
  (void)tamsel::bench::generate_synthetic_vault(synthetic, options);

  measure("end-to-end vault", e2e, answers);
  measure("synthetic vault", synthetic, answers);

  std::error_code ec;
  fs::remove_all(*made, ec);
  return 0;
}
