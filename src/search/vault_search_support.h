// Pieces shared by the quick note search and the vault search: a hit's title, per-character
// case folding, byte search, ASCII lower-casing into a buffer, and the bounded collection of
// the best results while notes are read on several threads.
//
// Both searches compare lower-cased texts. Lower-casing never turns a non-ASCII character
// into ASCII except for U+0130 (full mapping "i\u0307") and U+212A KELVIN SIGN ("k"), and
// never gives a character without case from another one, so a term of ASCII and caseless
// characters (is_plain_term) can be sought in a text whose only change is A-Z -> a-z, with
// every byte and character keeping its place, as long as the text holds neither of those
// two. That covers most queries, CJK ones included, without lower-casing any text fully.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsel::search_support {

// A hit's title: the part of its rel after the last '/', without a final ".md" (in that
// case only).
std::string hit_title(std::string_view rel);

// The lower-case form of one character when that form is a single character (every
// character but U+0130, which stays as it is).
char32_t fold_char(char32_t cp);

// The UTF-8 text with every character replaced by fold_char of it: the same number of
// characters as `text` (valid UTF-8), each in its place. ASCII runs take a fast path.
void fold_text_into(std::string& out, std::string_view text);

// True when every character of `term` is ASCII or has no case (Unicode Cased is false, as
// for CJK, kana and Hangul). Lower-casing never gives such a character from another one,
// so such a term is found in a text whose only change is A-Z -> a-z, in the same places,
// when the text holds no character that lower-cases to ASCII (below).
bool is_plain_term(std::string_view term);
// The longest run of ASCII and caseless characters of `term` (empty when none): wherever the
// term is found, this run is found too, by the same rule as a plain term.
std::string plain_core(std::string_view term);

// True when `text` holds a character that lower-cases to ASCII although it is not ASCII:
// with_dotted_i includes U+0130 (the full lower-casing of the quick search), without it only
// U+212A counts (the per-character folding of the vault search keeps U+0130).
bool has_ascii_producing_char(std::string_view text, bool with_dotted_i);

// The first occurrence of `needle` (not empty) in hay[from, to), or npos.
std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from, std::size_t to);
inline std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from = 0) {
  return find_bytes(hay, needle, from, hay.size());
}

// Number of bytes of the UTF-8 form of `cp`.
std::size_t utf8_length(char32_t cp);

// True for a byte that does not begin a character (a UTF-8 continuation byte).
inline bool is_trail_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset `count` characters before `pos` (at least 0) / after `pos` (at most the
// size) in a valid UTF-8 text; `moved` tells how many characters were actually passed.
std::size_t chars_back(std::string_view text, std::size_t pos, std::size_t count, std::size_t& moved);
std::size_t chars_forward(std::string_view text, std::size_t pos, std::size_t count, std::size_t& moved);

// The `capacity` best entries offered, by a strict total order `less` over their keys
// (best first); safe to use from several threads. Callers ask admits() before they build
// an expensive value, then offer() it; an entry that lost its place meanwhile is dropped.
//
// `coarse` maps a key to a number that orders keys roughly (smaller is better, and a key
// less than another never has a larger number). Once the collection is full, a key whose
// number is larger than that of the worst kept entry is turned away without taking the
// lock; as kept entries only get better, a stale view of the worst never turns away a key
// that belongs.
template <class Key, class Value, class Less, class Coarse>
class BestOf {
 public:
  BestOf(std::size_t capacity, Less less, Coarse coarse)
      : capacity_(capacity), less_(std::move(less)), coarse_(std::move(coarse)) {}

  bool admits(const Key& key) const {
    if (capacity_ == 0) return false;
    if (coarse_(key) > worst_coarse_.load(std::memory_order_relaxed)) return false;
    std::lock_guard lock(mutex_);
    return admits_locked(key);
  }

  void offer(Key key, Value value) {
    std::optional<std::pair<Key, Value>> dropped;  // freed after the lock is let go
    std::lock_guard lock(mutex_);
    if (!admits_locked(key)) {
      dropped.emplace(std::move(key), std::move(value));
      return;
    }
    if (heap_.size() == capacity_) {
      std::pop_heap(heap_.begin(), heap_.end(), heap_less());
      dropped.emplace(std::move(heap_.back()));
      heap_.pop_back();
    }
    heap_.emplace_back(std::move(key), std::move(value));
    std::push_heap(heap_.begin(), heap_.end(), heap_less());
    if (heap_.size() == capacity_) worst_coarse_.store(coarse_(heap_.front().first), std::memory_order_relaxed);
  }

  // The kept values, best first.
  std::vector<Value> take_sorted() {
    std::lock_guard lock(mutex_);
    std::sort(heap_.begin(), heap_.end(), heap_less());
    std::vector<Value> out;
    out.reserve(heap_.size());
    for (auto& entry : heap_) out.push_back(std::move(entry.second));
    heap_.clear();
    worst_coarse_.store(std::numeric_limits<std::uint64_t>::max(), std::memory_order_relaxed);
    return out;
  }

 private:
  bool admits_locked(const Key& key) const {
    if (capacity_ == 0) return false;
    return heap_.size() < capacity_ || less_(key, heap_.front().first);
  }
  // The heap keeps the worst kept entry on top.
  auto heap_less() const {
    return [this](const std::pair<Key, Value>& a, const std::pair<Key, Value>& b) { return less_(a.first, b.first); };
  }

  std::size_t capacity_;
  Less less_;
  Coarse coarse_;
  mutable std::mutex mutex_;
  std::atomic<std::uint64_t> worst_coarse_{std::numeric_limits<std::uint64_t>::max()};
  std::vector<std::pair<Key, Value>> heap_;
};

}  // namespace tamsel::search_support
