// Work shared between threads after a scan, where one thread alone would leave the others
// idle: running the parts of a job side by side, a stable sort that splits its list between
// threads, and text made in pieces on several threads but handed on in order.
//
// Each function takes the most threads it may use (the calling thread among them, so 1
// means the calling thread alone) and gives the same result whatever that number is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::platform {

// Runs fn(part) for every part in [0, parts) on up to `threads` threads and returns once all
// have run. A thread that cannot be started leaves its parts to the others.
void run_parts(std::size_t parts, std::size_t threads, const std::function<void(std::size_t part)>& fn);

// Sorts as std::stable_sort does, on up to `threads` threads: the list is cut into runs of at
// least `min_run` elements that are sorted side by side, then merged pairwise, a round of
// merges at a time, each pair in list order so that equal elements keep theirs.
template <class T, class Less>
void parallel_stable_sort(std::vector<T>& items, Less less, std::size_t threads, std::size_t min_run = 4096) {
  const std::size_t runs = std::min(threads, items.size() / std::max<std::size_t>(min_run, 1));
  if (runs <= 1) {
    std::stable_sort(items.begin(), items.end(), less);
    return;
  }
  std::vector<std::size_t> bounds(runs + 1);
  for (std::size_t r = 0; r <= runs; ++r) bounds[r] = items.size() * r / runs;
  const auto at = [&](std::size_t run) { return items.begin() + static_cast<std::ptrdiff_t>(bounds[run]); };
  run_parts(runs, threads, [&](std::size_t r) { std::stable_sort(at(r), at(r + 1), less); });
  for (std::size_t width = 1; width < runs; width *= 2) {
    const std::size_t pairs = (runs + 2 * width - 1) / (2 * width);
    run_parts(pairs, threads, [&](std::size_t p) {
      const std::size_t first = p * 2 * width;
      const std::size_t middle = first + width;
      if (middle >= runs) return;  // the last run of an odd round has no partner yet
      std::inplace_merge(at(first), at(middle), at(std::min(middle + width, runs)), less);
    });
  }
}

// Makes the pieces 0 .. count-1 of a text, make(piece, out) writing piece `piece` into `out`
// (handed over empty), on up to `threads` threads, and hands each to put(text) on the calling
// thread in order, as soon as it and all before it are made. At most `ahead` pieces are held
// at once, their memory kept from piece to piece: a text of many megabytes never has to be
// in memory whole.
void make_in_order(std::size_t count, std::size_t threads, std::size_t ahead,
                   const std::function<void(std::size_t piece, std::string& out)>& make,
                   const std::function<void(std::string_view text)>& put);

}  // namespace tamsel::platform
