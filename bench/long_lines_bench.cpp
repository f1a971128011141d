// How the link, mention and tag scanners grow on the hostile long lines the tests feed them:
// each input built at n and at 2n bytes (n is 1,000,000 unless given), each scan timed best
// of 5, and the ratio of the two times printed. A single pass doubles its time when the input doubles (ratio near 2); work
// that searches again from every opening quadruples it (ratio near 4). Prints the figures;
// never fails on a time.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bench_util.h"
#include "links/backlinks.h"
#include "links/graph.h"
#include "links/link_rewrite.h"
#include "links/link_rewrite/scan.h"
#include "links/mentions.h"
#include "markdown/sections.h"
#include "markdown/tags.h"

namespace {

constexpr int kRuns = 5;

// `text` repeated until it holds at least `size` bytes.
std::string repeated(std::string_view text, std::size_t size) {
  std::string out;
  out.reserve(size + text.size());
  while (out.size() < size) out += text;
  return out;
}

struct Case {
  const char* name;
  std::function<std::string(std::size_t n)> make;
  // Runs the scan and gives a figure of its result (a count, a size or an offset), printed
  // beside the times so the work cannot be left out and a wrong answer shows.
  std::function<std::size_t(const std::string& text)> scan;
};

const tamsel::LinkMapping& plan_to_goals() {
  static const tamsel::LinkMapping mapping = tamsel::make_link_mapping("Plan.md", "Goals.md", {"goals"});
  return mapping;
}

std::size_t links_to_plan(const std::string& text) {
  return tamsel::line_links_to_note(text, "projects/plan", "plan") ? 1 : 0;
}

std::size_t graph_stems(const std::string& text) {
  std::size_t count = 0;
  tamsel::graph_link_stems(text, [&](std::string_view) { ++count; });
  return count;
}

std::size_t rewritten_size(const std::string& text) {
  const std::optional<std::string> out = tamsel::rewrite_note_links(text, plan_to_goals());
  return out ? out->size() : 0;
}

std::size_t mention_end(const std::string& text, std::string_view title) {
  const std::optional<tamsel::ByteRange> found = tamsel::find_mention(text, title);
  return found ? found->end : 0;
}

// The spaced wiki openings of the backlink and graph tests: many "[[" sharing one far "]]"
// behind a long run of white space.
std::string spaced_openings(std::string_view opening, std::string_view name, std::size_t n) {
  return repeated(opening, n / 4) + std::string(name) + std::string(n, ' ') + "]]";
}

const Case kCases[] = {
    {"wiki targets: openings that never close", [](std::size_t n) { return std::string(n, '['); },
     [](const std::string& t) { return tamsel::wiki_link_targets(t).size(); }},
    {"wiki targets: openings sharing one far end", [](std::size_t n) { return std::string(n, '[') + "x]]"; },
     [](const std::string& t) { return tamsel::wiki_link_targets(t).size(); }},
    {"markdown destinations: \"]\" and open parentheses",
     [](std::size_t n) { return "]" + std::string(n, '('); },
     [](const std::string& t) { return tamsel::markdown_link_destinations(t).size(); }},
    {"markdown destinations: \"](\" repeated", [](std::size_t n) { return repeated("](", n); },
     [](const std::string& t) { return tamsel::markdown_link_destinations(t).size(); }},
    {"backlinks: openings before one link", [](std::size_t n) { return std::string(n, '[') + "Plan]]"; },
     links_to_plan},
    {"backlinks: spaced openings, far end", [](std::size_t n) { return spaced_openings("[[  ", "Plan", n); },
     links_to_plan},
    {"graph: openings sharing far ends",
     [](std::size_t n) {
       return std::string(n, '[') + "Plan]]\n" + std::string(n, '[') + "x/Plan#h]]\n" + std::string(n, '[') + "x]]\n";
     },
     graph_stems},
    {"graph: spaced heading openings", [](std::size_t n) { return spaced_openings("[[ #", "Plan", n); }, graph_stems},
    {"rewrite scan: openings that never close", [](std::size_t n) { return std::string(n, '['); },
     [](const std::string& t) { return tamsel::link_rewrite::scan_links(t).size(); }},
    {"rewrite scan: \"](\" and open parentheses", [](std::size_t n) { return "](" + std::string(n, '('); },
     [](const std::string& t) { return tamsel::link_rewrite::scan_links(t).size(); }},
    {"rewrite scan: many links", [](std::size_t n) { return repeated("[[a]](b)", n); },
     [](const std::string& t) { return tamsel::link_rewrite::scan_links(t).size(); }},
    {"front matter: a line of dashes", [](std::size_t n) { return std::string(n, '-'); },
     [](const std::string& t) { return tamsel::front_matter_end(tamsel::split_note_lines(t)).value_or(0); }},
    {"rewrite: openings that never close", [](std::size_t n) { return std::string(n, '['); }, rewritten_size},
    {"rewrite: \"](\" and open parentheses", [](std::size_t n) { return "](" + std::string(n, '('); },
     rewritten_size},
    {"rewrite: many links to rewrite", [](std::size_t n) { return repeated("[[Plan]] [x](Plan.md) ", n); },
     rewritten_size},
    {"mentions: openings before the title", [](std::size_t n) { return std::string(n, '[') + " plan"; },
     [](const std::string& t) { return mention_end(t, "Plan"); }},
    {"mentions: code spans of growing runs",
     [](std::size_t n) {
       std::string runs;
       for (std::size_t k = 1; runs.size() < n; ++k) runs += std::string(k % 3000, '`') + " ";
       return runs + "plan";
     },
     [](const std::string& t) { return mention_end(t, "Plan"); }},
    {"mentions: links around the title", [](std::size_t n) { return repeated("[[plan]][a](", n) + " plan"; },
     [](const std::string& t) { return mention_end(t, "Plan"); }},
    {"mentions: the title touching words", [](std::size_t n) { return repeated("plan_", n); },
     [](const std::string& t) { return mention_end(t, "Plan"); }},
    {"mentions: a long title almost matching", [](std::size_t n) { return std::string(n, 'a'); },
     [](const std::string& t) { return mention_end(t, std::string(40, 'a')); }},
    {"tags: many tags",
     [](std::size_t n) {
       std::string many;
       for (std::size_t i = 0; many.size() < n; ++i) many += "#t" + std::to_string(i % 100000) + " ";
       return many;
     },
     [](const std::string& t) { return tamsel::extract_tags(t).size(); }},
    {"tags: one long tag", [](std::size_t n) { return "#" + std::string(n, 'a'); },
     [](const std::string& t) { return tamsel::extract_tags(t).size(); }},
    {"tags: only hash signs", [](std::size_t n) { return std::string(n, '#'); },
     [](const std::string& t) { return tamsel::extract_tags(t).size(); }},
    {"tags: front matter that never ends", [](std::size_t n) { return "---\ntags:\n" + std::string(n, '\n'); },
     [](const std::string& t) { return tamsel::extract_tags(t).size(); }},
};

}  // namespace

int main(int argc, char** argv) {
  // The smaller size in bytes; 1,000,000 unless given.
  const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  if (n == 0) {
    std::fprintf(stderr, "usage: %s [bytes]\n", argv[0]);
    return 2;
  }
  std::printf("each scan best of %d; n = %zu bytes, 2n = %zu bytes\n", kRuns, n, 2 * n);
  std::printf("%-46s %10s %10s %6s %10s %10s\n", "input", "n ms", "2n ms", "ratio", "result n", "result 2n");
  for (const Case& c : kCases) {
    const std::string small = c.make(n);
    const std::string large = c.make(2 * n);
    std::size_t small_count = 0;
    std::size_t large_count = 0;
    const double small_ms = tamsel::bench::best_ms(kRuns, [&] { small_count = c.scan(small); });
    const double large_ms = tamsel::bench::best_ms(kRuns, [&] { large_count = c.scan(large); });
    std::printf("%-46s %10.2f %10.2f %6.2f %10zu %10zu\n", c.name, small_ms, large_ms,
                small_ms > 0 ? large_ms / small_ms : 0.0, small_count, large_count);
  }
  return 0;
}
