/*
 * Checks the shared text helpers on short strings with known byte offsets, then the bounded
 * collection under load from several threads. The text tests mix one-, two- and three-byte
 * characters, so a mix-up of bytes and characters shows in the numbers. The collection test needs
 * its threads joined before it takes the result.
 */
#include "search/vault_search_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/unicode.h"

namespace tamsel::search_support {
namespace {

TEST(VaultSearchSupportText, PlainTermsAndCores) {
  EXPECT_TRUE(is_plain_term("plan-2024"));
  EXPECT_TRUE(is_plain_term("预算 かな 한국"));
  EXPECT_TRUE(is_plain_term(""));
  EXPECT_FALSE(is_plain_term("café"));
  EXPECT_FALSE(is_plain_term("οδος"));
  EXPECT_EQ(plain_core("überall"), "berall");
  EXPECT_EQ(plain_core("aébcdéf"), "bcd");
  EXPECT_EQ(plain_core("ééé"), "");
  // The ideographs and the "x" form one run, since both ASCII and caseless characters extend it.
  EXPECT_EQ(plain_core("ä预算x"), "预算x");
}

TEST(VaultSearchSupportText, FoldingLoweringAndTheCharactersThatBecomeAscii) {
  std::string out;
  fold_text_into(out, "ÄBC \u212A \u0130 ΣΑΣ");
  EXPECT_EQ(out, "äbc k \u0130 σασ");
  EXPECT_TRUE(has_ascii_producing_char("x \u212A", false));
  EXPECT_FALSE(has_ascii_producing_char("x \u0130", false));
  EXPECT_TRUE(has_ascii_producing_char("x \u0130", true));
  // U+2126 shares its first two bytes with U+212A, so a match on the start of the sequence would
  // be wrong.
  EXPECT_FALSE(has_ascii_producing_char("\xE2\x84 \xC4 \u2126", true));  // lead bytes alone, Ω
}

TEST(VaultSearchSupportText, FindAndStepByCharacters) {
  EXPECT_EQ(find_bytes("abcabc", "bc", 2), 4u);
  // The first "c" stands at 2, and the end of the range is exclusive.
  EXPECT_EQ(find_bytes("abcabc", "c", 0, 2), std::string_view::npos);
  EXPECT_EQ(find_bytes("abcabc", "", 0), std::string_view::npos);
  EXPECT_EQ(find_bytes("ab", "abc", 0), std::string_view::npos);
  const std::string_view text = "a日b本c";
  std::size_t moved = 0;
  EXPECT_EQ(chars_back(text, 5, 2, moved), 1u);  // back from "本" over "b" and "日"
  EXPECT_EQ(moved, 2u);
  // Nine characters are asked for but three lie before offset 5, so the walk stops at 0 and moved
  // reports 3.
  EXPECT_EQ(chars_back(text, 5, 9, moved), 0u);
  EXPECT_EQ(moved, 3u);
  EXPECT_EQ(chars_forward(text, 1, 2, moved), 5u);
  EXPECT_EQ(chars_forward(text, 5, 9, moved), text.size());
  EXPECT_EQ(moved, 2u);
}

TEST(VaultSearchSupportBestOf, KeepsTheBestUnderConcurrentOffers) {
  const auto less = [](std::uint64_t a, std::uint64_t b) { return a < b; };
  // Ten neighbouring keys share one number, so with 9 as the worst kept key, 5 passes the check
  // without the lock and needs the exact comparison.
  const auto coarse = [](std::uint64_t key) { return key / 10; };
  BestOf<std::uint64_t, std::string, decltype(less), decltype(coarse)> best(5, less, coarse);
  std::vector<std::jthread> threads;
  for (std::uint64_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint64_t i = 0; i < 500; ++i) {
        // i * 8 + t takes each value from 0 to 3999 once, and 7919 shares no factor with 4000, so
        // the product only shuffles them.
        const std::uint64_t key = (i * 8 + t) * 7919 % 4000;  // every key 0..3999 once
        if (best.admits(key)) best.offer(key, std::to_string(key));
      }
    });
  }
  // Destroying a jthread joins it, so the offers are finished before the result is taken.
  threads.clear();
  EXPECT_EQ(best.take_sorted(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));

  // With a capacity of 0 the heap stays empty, so the capacity must be checked before its top is
  // read.
  BestOf<std::uint64_t, std::string, decltype(less), decltype(coarse)> none(0, less, coarse);
  EXPECT_FALSE(none.admits(1));
  none.offer(1, "1");
  EXPECT_TRUE(none.take_sorted().empty());
}

}  // namespace
}  // namespace tamsel::search_support
