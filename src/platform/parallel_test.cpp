#include "platform/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tamsel::platform {
namespace {

TEST(Parallel, RunPartsRunsEveryPartOnce) {
  for (const std::size_t threads : {1u, 3u, 8u}) {
    for (const std::size_t parts : {0u, 1u, 2u, 50u}) {
      std::vector<std::atomic<int>> runs(parts);
      run_parts(parts, threads, [&](std::size_t part) { runs[part].fetch_add(1); });
      for (std::size_t i = 0; i < parts; ++i) EXPECT_EQ(runs[i].load(), 1) << threads << " threads, part " << i;
    }
  }
}

// Many equal keys, so that a merge that took from the wrong run first would show in the
// original positions; run counts odd and even, and a list too short to be shared.
TEST(Parallel, StableSortGivesWhatStdStableSortGives) {
  std::vector<std::pair<int, std::size_t>> items;
  std::uint64_t state = 12345;
  for (std::size_t i = 0; i < 5000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    items.emplace_back(static_cast<int>((state >> 33) % 97), i);
  }
  const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::vector<std::pair<int, std::size_t>> expected = items;
  std::stable_sort(expected.begin(), expected.end(), by_key);
  for (const std::size_t threads : {1u, 2u, 3u, 5u, 8u}) {
    for (const std::size_t min_run : {16u, 1000u, 100000u}) {
      std::vector<std::pair<int, std::size_t>> sorted = items;
      parallel_stable_sort(sorted, by_key, threads, min_run);
      EXPECT_EQ(sorted, expected) << threads << " threads, runs of at least " << min_run;
    }
  }
}

TEST(Parallel, MakeInOrderHandsOnEveryPieceInOrderWithFewAhead) {
  for (const std::size_t threads : {1u, 4u}) {
    for (const std::size_t count : {0u, 1u, 200u}) {
      constexpr std::size_t kAhead = 3;
      std::mutex mutex;
      std::size_t made = 0;
      std::size_t handed = 0;
      std::size_t most_held = 0;
      std::string text;
      make_in_order(
          count, threads, kAhead,
          [&](std::size_t piece, std::string& out) {
            EXPECT_TRUE(out.empty());
            out = "<" + std::to_string(piece) + ">";
            std::lock_guard lock(mutex);
            ++made;
            most_held = std::max(most_held, made - handed);
          },
          [&](std::string_view piece) {
            text += piece;
            std::lock_guard lock(mutex);
            ++handed;
          });
      std::string expected;
      for (std::size_t i = 0; i < count; ++i) expected += "<" + std::to_string(i) + ">";
      EXPECT_EQ(text, expected) << threads << " threads";
      EXPECT_LE(most_held, kAhead) << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace tamsel::platform
