// Figures of the vault watcher on a synthetic vault, through the headless shell (prints
// them; never fails on a time):
//   - what setting the watches up costs (CPU of the process from starting the watcher to
//     the event of a first probe write);
//   - its cost at rest: the process's CPU over an idle period, as a share of one core
//     (goal: under 0.1 %);
//   - the latency from an outside write of a note to "tamsel-vault-changed" (the rule gives
//     400-500 ms: the event follows 400 ms without a change);
//   - under a stream of writes 100 ms apart: the time from a write to the first event after
//     it, at worst, and the longest gap between events (a batch closes after 2 s at the
//     latest; goal: never more than 2.5 s).
//
//   watcher_bench [idle seconds, default 60] [notes, default 10000]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "platform/clock.h"
#include "shell/app_config.h"
#include "shell/app_state.h"
#include "shell/asset_table.h"
#include "shell/headless_shell.h"
#include "shell/watcher.h"
#include "synthetic_vault.h"
#include "user_folder/settings_store.h"
#include "user_folder/usage.h"

using namespace tamsel;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

// CPU time of the whole process (every thread), user and system, in seconds.
double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::size_t events(const shell::HeadlessShell& shell) {
  std::size_t n = 0;
  for (const auto& e : shell.emitted()) n += e.event == "tamsel-vault-changed" ? 1 : 0;
  return n;
}

// Waits until more than `seen` events were sent; the moment the count grew, or none after
// `limit`.
std::optional<SteadyClock::time_point> next_event(const shell::HeadlessShell& shell, std::size_t seen,
                                                  std::chrono::milliseconds limit) {
  const auto end = SteadyClock::now() + limit;
  while (SteadyClock::now() < end) {
    if (events(shell) > seen) return SteadyClock::now();
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

void write_note(const std::filesystem::path& path, int round) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << "\nchanged from outside, round " << round << "\n";
}

double ms_between(SteadyClock::time_point from, SteadyClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  const double idle_seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const std::size_t note_count = argc > 2 ? static_cast<std::size_t>(std::atoll(argv[2])) : 10000;
  if (idle_seconds < 0 || note_count == 0) {
    std::fprintf(stderr, "usage: watcher_bench [idle seconds] [notes]\n");
    return 2;
  }

  const auto folder = bench::make_temp_folder("tamsel-watcher-bench");
  if (!folder) return 1;
  const std::filesystem::path root = *folder / "vault";
  bench::SyntheticVaultOptions options;
  options.notes = note_count;
  const bench::SyntheticVault vault = bench::generate_synthetic_vault(root, options);
  std::size_t folders = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "notes")) {
    folders += entry.is_directory() ? 1 : 0;
  }
  std::printf("vault: %zu notes in %zu folders, %.1f MiB\n", vault.rels.size(), folders + 1,
              static_cast<double>(vault.bytes) / (1024.0 * 1024.0));

  const std::string appdata = (*folder / "appdata").string();
  const platform::Env env = [appdata](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "APPDATA") return appdata;
    return std::nullopt;
  };
  const platform::SystemClock clock;
  std::ostringstream diagnostics;
  SettingsStore settings(env, clock, diagnostics);
  usage::UsageCounter usage(env, clock);
  AppServices services{clock, env, settings, usage};
  const shell::ApplicationContext context = shell::build_generated_context(shell::embedded_assets());
  shell::HeadlessShell shell(context);
  ManagedStates states;
  const AppHandle app(shell, states, services);
  (void)shell.create_window(shell::main_window_config());
  int code = 0;
  {
    VaultWatchers watchers;
    services.watchers = &watchers;
    states.get<AppState>().set_current_vault(root);

    // Start-up: the watches are in place once a probe write is reported.
    const double cpu_before_start = process_cpu_seconds();
    const auto start = SteadyClock::now();
    spawn_watcher_thread(app, root);
    const std::filesystem::path probe = root / "notes" / vault.rels.front();
    std::optional<SteadyClock::time_point> ready;
    // A probe a second, so that no probe extends the batch of the one before.
    for (int round = 0; round < 20 && !ready; ++round) {
      write_note(probe, round);
      ready = next_event(shell, 0, 1000ms);
    }
    if (!ready) {
      std::printf("the watcher reported nothing within 20 s; no figures\n");
      code = 1;
    } else {
      std::printf("start: first event %.0f ms after starting the watcher; %.0f ms of CPU until then\n",
                  ms_between(start, *ready), (process_cpu_seconds() - cpu_before_start) * 1000.0);
      std::this_thread::sleep_for(1500ms);  // the probe's batch is over

      // At rest.
      const double cpu_before_idle = process_cpu_seconds();
      const auto idle_start = SteadyClock::now();
      std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
      const double idle_wall = std::chrono::duration<double>(SteadyClock::now() - idle_start).count();
      const double idle_cpu = process_cpu_seconds() - cpu_before_idle;
      std::printf("idle: %.1f s, %.2f ms of CPU = %.4f %% of one core (goal < 0.1 %%)\n", idle_wall, idle_cpu * 1000.0,
                  idle_wall > 0 ? 100.0 * idle_cpu / idle_wall : 0.0);

      // One outside write at a time.
      std::vector<double> latencies;
      for (int round = 0; round < 10; ++round) {
        const std::size_t seen = events(shell);
        const std::filesystem::path note = root / "notes" / vault.rels[(static_cast<std::size_t>(round) * 37) % vault.rels.size()];
        const auto written = SteadyClock::now();
        write_note(note, round);
        const auto got = next_event(shell, seen, 5s);
        if (got) latencies.push_back(ms_between(written, *got));
        std::this_thread::sleep_for(600ms);
      }
      std::sort(latencies.begin(), latencies.end());
      if (latencies.empty()) {
        std::printf("single writes: no event within 5 s\n");
      } else {
        std::printf("single writes: %zu of 10 reported; write -> event min %.0f ms, median %.0f ms, max %.0f ms "
                    "(rule: 400-500 ms)\n",
                    latencies.size(), latencies.front(), latencies[latencies.size() / 2], latencies.back());
      }

      // A stream of writes 100 ms apart for 10 s.
      std::this_thread::sleep_for(1000ms);
      const std::size_t before_stream = events(shell);
      std::vector<SteadyClock::time_point> writes;
      std::vector<SteadyClock::time_point> seen_events;
      std::size_t counted = before_stream;
      const auto stream_start = SteadyClock::now();
      auto note_events = [&] {
        const std::size_t now_count = events(shell);
        for (; counted < now_count; ++counted) seen_events.push_back(SteadyClock::now());
      };
      for (int round = 0; SteadyClock::now() - stream_start < 10s; ++round) {
        writes.push_back(SteadyClock::now());
        write_note(root / "notes" / vault.rels[static_cast<std::size_t>(round) % vault.rels.size()], round);
        for (const auto next = SteadyClock::now() + 100ms; SteadyClock::now() < next;) {
          note_events();
          std::this_thread::sleep_for(1ms);
        }
      }
      // The last batch of the stream.
      for (const auto end = SteadyClock::now() + 3s; SteadyClock::now() < end;) {
        note_events();
        std::this_thread::sleep_for(1ms);
      }
      double worst_write_to_event = 0;
      bool unreported = false;
      for (const auto& w : writes) {
        const auto after = std::find_if(seen_events.begin(), seen_events.end(), [&](const auto& e) { return e >= w; });
        if (after == seen_events.end()) {
          unreported = true;
          continue;
        }
        worst_write_to_event = std::max(worst_write_to_event, ms_between(w, *after));
      }
      double longest_gap = seen_events.empty() ? 0 : ms_between(stream_start, seen_events.front());
      for (std::size_t i = 1; i < seen_events.size(); ++i) {
        longest_gap = std::max(longest_gap, ms_between(seen_events[i - 1], seen_events[i]));
      }
      std::printf("stream: %zu writes in 10 s gave %zu events; worst write -> event %.0f ms%s, longest wait for an "
                  "event %.0f ms (goal: never more than 2500 ms)\n",
                  writes.size(), seen_events.size(), worst_write_to_event,
                  unreported ? " (some writes never reported)" : "", longest_gap);
    }
    states.get<AppState>().set_current_vault(*folder / "elsewhere");
  }
  services.watchers = nullptr;
  std::error_code ec;
  std::filesystem::remove_all(*folder, ec);
  return code;
}
