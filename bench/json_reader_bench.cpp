// Times the strict JSON text reader against nlohmann::json::parse on the same generated
// text, and on texts of 1, 5 and 10 MB to show that the time grows linearly with the size.
//
// The text is a deterministic array of records resembling agent-log lines and settings:
// nested objects and arrays, strings with escapes and non-ASCII characters, integers of
// every size and floats. Each figure is the best of five runs.
//
//   json_reader_bench [megabytes]     (default 10)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "bench_util.h"
#include "records/json_text.h"

namespace {

class Generator {
 public:
  std::string text(std::size_t target_bytes) {
    std::string out;
    out.reserve(target_bytes + 4096);
    out += '[';
    for (std::size_t i = 0; out.size() < target_bytes; ++i) {
      if (i > 0) out += ",\n";
      record(out, i);
    }
    out += "]\n";
    return out;
  }

 private:
  std::uint64_t next() {  // xorshift64: the same text on every run
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

  void string(std::string& out) {
    static constexpr std::string_view kPieces[] = {
        "Plan", "notes", "meeting", " ", " ", "2024-05-01", "todo", "\\n", "\\t", "\\\"quoted\\\"",
        "path\\/to", "caf\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9f\x98\x80", "\\u00e9",
        "\\ud83d\\ude00", "- [ ] task", "#tag", "[[Link]]", "lorem ipsum dolor sit amet",
    };
    out += '"';
    const std::size_t n = 1 + below(8);
    for (std::size_t i = 0; i < n; ++i) out += kPieces[below(std::size(kPieces))];
    out += '"';
  }

  void number(std::string& out) {
    switch (below(5)) {
      case 0: out += std::to_string(below(100)); break;
      case 1: out += std::to_string(next()); break;
      case 2:
        out += '-';
        out += std::to_string(below(1'000'000'000));
        break;
      case 3:
        out += std::to_string(below(100000));
        out += '.';
        out += std::to_string(below(1000));
        break;
      default:
        out += std::to_string(below(1000));
        out += ".5e-";
        out += std::to_string(below(300));
        break;
    }
  }

  void record(std::string& out, std::size_t index) {
    out += "{\"ts\":";
    out += std::to_string(1'700'000'000'000ull + index * 1000);
    out += ",\"agent\":";
    string(out);
    out += ",\"ok\":";
    out += below(2) == 0 ? "true" : "false";
    out += ",\"parent\":null,\"args\":{\"rel\":";
    string(out);
    out += ",\"line\":";
    number(out);
    out += ",\"tags\":[";
    const std::size_t tags = below(6);
    for (std::size_t i = 0; i < tags; ++i) {
      if (i > 0) out += ',';
      string(out);
    }
    out += "],\"values\":[";
    const std::size_t values = below(8);
    for (std::size_t i = 0; i < values; ++i) {
      if (i > 0) out += ", ";
      number(out);
    }
    out += "]},\"text\":";
    string(out);
    out += '}';
  }

  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// Best time of five runs of `parse`, in seconds.
template <class F>
double best_of_five(F&& parse) {
  return tamsel::bench::best_ms(5, std::forward<F>(parse)) / 1e3;
}

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Parses with our reader; exits when the text is refused, since then nothing was timed.
std::size_t parse_ours(std::string_view text) {
  const auto node = tamsel::json::parse_text(text);
  if (!node.has_value()) {
    std::fprintf(stderr, "json_reader_bench: %s\n", node.error().text().c_str());
    std::exit(1);
  }
  return node->elements.size();
}

std::size_t parse_library(std::string_view text) { return nlohmann::json::parse(text).size(); }

}  // namespace

int main(int argc, char** argv) {
  const std::size_t size_mb = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 10;
  const std::string text = Generator().text(size_mb * 1024 * 1024);

  std::size_t sink = 0;  // keeps the parses from being optimised away
  const double ours = best_of_five([&] { sink += parse_ours(text); });
  const double library = best_of_five([&] { sink += parse_library(text); });
  std::printf("text: %.2f MB, %zu records\n", megabytes(text.size()), parse_ours(text));
  std::printf("parse_text          %8.1f ms  %8.1f MB/s\n", ours * 1e3, megabytes(text.size()) / ours);
  std::printf("nlohmann::json      %8.1f ms  %8.1f MB/s\n", library * 1e3, megabytes(text.size()) / library);
  std::printf("time ratio parse_text / nlohmann: %.2f\n", ours / library);

  // Both readers slow down per MB as the tree outgrows the caches; the time per MB of our
  // reader should grow no faster than nlohmann's.
  std::printf("\nlinearity (best of five, ms per MB):\n");
  double first_ours = 0;
  double first_library = 0;
  for (const std::size_t mb : {1, 5, 10}) {
    const std::string part = Generator().text(mb * 1024 * 1024);
    const double size = megabytes(part.size());
    const double t_ours = best_of_five([&] { sink += parse_ours(part); }) / size;
    const double t_library = best_of_five([&] { sink += parse_library(part); }) / size;
    if (first_ours == 0) {
      first_ours = t_ours;
      first_library = t_library;
    }
    std::printf("  %2zu MB  parse_text %6.2f ms/MB (x%.2f)   nlohmann %6.2f ms/MB (x%.2f)\n", mb,
                t_ours * 1e3, t_ours / first_ours, t_library * 1e3, t_library / first_library);
  }
  return sink == 0 ? 1 : 0;
}
