// How many update_note calls a second go to one note, alone and with a second writer on the
// same note, now that every change is made under the vault's write lock; and what taking
// and releasing the lock costs by itself.
//
// The calls go through the tool dispatcher as an agent's do (call_tool, with a history
// snapshot kept for each), on a note of about 4 KB in a fresh vault under the system's
// temporary folder. "alone" is one thread making CALLS calls; "two writers" starts a second
// thread that calls update_note on the same note as fast as it can while the first makes its
// CALLS calls, and gives both rates: the lock lets one writer in at a time, so the two share
// what one gets alone, and neither waits for long. Each write is flushed to disk (fsync), which
// bounds the rate more than the lock does. Figures are the best of ROUNDS rounds.
//
//   write_bench [calls] [rounds]     (default 300 3)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench_util.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "tools/tools.h"
#include "vault_store/write_lock.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tamsel::bench::ms_since;

std::string note_text(int version) {
  std::string text = "# Plan\n\nversion " + std::to_string(version) + "\n\n";
  while (text.size() < 4000) text += "- a line of the plan that an agent keeps rewriting\n";
  return text;
}

// `calls` update_note calls from one writer; the time they took in milliseconds.
double write_many(const tamsel::cli::ToolEnv& env, int calls, int first_version) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) {
    const json args = {{"path", "plan.md"}, {"content", note_text(first_version + i)}};
    if (!tamsel::cli::call_tool(env, tamsel::CliAccess::Full, "update_note", args)) {
      std::fprintf(stderr, "write_bench: update_note failed\n");
      std::exit(1);
    }
  }
  return ms_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 300;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::optional<fs::path> root = tamsel::bench::make_temp_folder("tamsel-write-bench");
  if (!root) return 1;
  fs::create_directories(*root / "notes");
  fs::create_directories(*root / ".tamsel");
  if (!tamsel::platform::write_file_atomic(*root / "notes" / "plan.md", note_text(0))) return 1;
  const tamsel::platform::SystemClock clock;
  const tamsel::cli::ToolEnv env{*root, clock};

  double alone = 1e300;
  double shared = 1e300;
  double second_rate = 0;
  for (int round = 0; round < rounds; ++round) {
    alone = std::min(alone, write_many(env, calls, round * calls));

    std::atomic<bool> stop = false;
    std::atomic<int> second_calls = 0;
    std::thread second([&] {
      for (int i = 0; !stop; ++i, ++second_calls) write_many(env, 1, 1'000'000 + i);
    });
    const auto start = std::chrono::steady_clock::now();
    const double ms = write_many(env, calls, 2'000'000 + round * calls);
    stop = true;
    second.join();
    const double both_ms = ms_since(start);
    if (ms < shared) {
      shared = ms;
      second_rate = second_calls * 1000.0 / both_ms;
    }
  }

  double lock_ms = 1e300;
  constexpr int kLocks = 10000;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLocks; ++i) {
      if (!tamsel::vault_store::VaultWriteLock::acquire(*root)) return 1;
    }
    lock_ms = std::min(lock_ms, ms_since(start));
  }

  std::printf("update_note on one 4 KB note, %d calls, best of %d rounds\n", calls, rounds);
  std::printf("  alone:        %8.0f calls/s  (%.2f ms a call)\n", calls * 1000.0 / alone, alone / calls);
  std::printf("  two writers:  %8.0f calls/s  first writer, %.0f calls/s second (%.0f together)\n",
              calls * 1000.0 / shared, second_rate, calls * 1000.0 / shared + second_rate);
  std::printf("  the lock alone: %.1f us to take and release\n", lock_ms * 1000.0 / kLocks);

  std::error_code ec;
  fs::remove_all(*root, ec);
  return 0;
}
