#include "platform/parallel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tamsel::platform {

namespace {

// Starts up to `count` threads running fn; fewer when the system refuses more.
std::vector<std::jthread> start_helpers(std::size_t count, const std::function<void()>& fn) {
  std::vector<std::jthread> helpers;
  helpers.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      helpers.emplace_back(fn);
    } catch (const std::system_error&) {
      break;
    }
  }
  return helpers;
}

}  // namespace

void run_parts(std::size_t parts, std::size_t threads, const std::function<void(std::size_t part)>& fn) {
  std::atomic<std::size_t> next{0};
  const std::function<void()> work = [&] {
    for (std::size_t part = next.fetch_add(1); part < parts; part = next.fetch_add(1)) fn(part);
  };
  const std::size_t helpers = std::min(threads, parts);
  std::vector<std::jthread> running = start_helpers(helpers > 0 ? helpers - 1 : 0, work);
  work();
}

void make_in_order(std::size_t count, std::size_t threads, std::size_t ahead,
                   const std::function<void(std::size_t piece, std::string& out)>& make,
                   const std::function<void(std::string_view text)>& put) {
  ahead = std::max<std::size_t>(ahead, 1);
  struct Slot {
    std::string text;
    bool made = false;
  };
  std::vector<Slot> slots(std::min(ahead, count));
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;  // the next piece to make
  std::size_t put_count = 0;  // the pieces handed to `put` so far

  // Under the lock: whether a piece can be taken now, its slot free.
  const auto can_take = [&] { return next < count && next < put_count + slots.size(); };
  // Makes the piece taken under `lock`, and marks it made.
  const auto make_next = [&](std::unique_lock<std::mutex>& lock) {
    const std::size_t piece = next++;
    Slot& slot = slots[piece % slots.size()];
    lock.unlock();
    make(piece, slot.text);
    lock.lock();
    slot.made = true;
    changed.notify_all();
  };

  const std::function<void()> help = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return next >= count || can_take(); });
      if (next >= count) return;
      make_next(lock);
    }
  };
  const std::size_t helpers = std::min(threads, count);
  std::vector<std::jthread> running = start_helpers(helpers > 0 ? helpers - 1 : 0, help);

  // The calling thread hands the made pieces on in order and makes pieces itself while the
  // next one to hand on is not made yet.
  std::unique_lock lock(mutex);
  while (put_count < count) {
    Slot& slot = slots[put_count % slots.size()];
    if (slot.made) {
      lock.unlock();
      put(slot.text);
      slot.text.clear();
      lock.lock();
      slot.made = false;
      ++put_count;
      changed.notify_all();
    } else if (can_take()) {
      make_next(lock);
    } else {
      changed.wait(lock);
    }
  }
}

}  // namespace tamsel::platform
