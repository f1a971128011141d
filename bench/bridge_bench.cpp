// Figures of the command bridge without a display (prints them; never fails on a time):
//   - the round trip of a small synchronous command (`record_usage` with a name that is not
//     counted, so nothing is written) through the headless shell and the real registry:
//     median and p99 of 20,000 calls made one after the other;
//   - 1,000 calls in flight at once from 8 callers (125 each, sent without waiting), with
//     the time until the last answer and the calls answered not once (lost or twice: must
//     be 0).
// The same figures through the real program: desktop_bench.mjs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "commands/dispatch.h"
#include "commands/registry.h"
#include "platform/clock.h"
#include "shell/app_config.h"
#include "shell/app_state.h"
#include "shell/asset_table.h"
#include "shell/headless_shell.h"
#include "user_folder/settings_store.h"
#include "user_folder/usage.h"

using namespace tamsel;

namespace {

double percentile(std::vector<double> xs, double p) {
  std::sort(xs.begin(), xs.end());
  return xs[std::min(xs.size() - 1, static_cast<std::size_t>(static_cast<double>(xs.size()) * p))];
}

}  // namespace

int main() {
  const auto folder = bench::make_temp_folder("tamsel-bridge-bench");
  if (!folder) return 1;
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
  auto dispatcher = std::make_unique<commands::Dispatcher>(app, commands::command_registry());
  shell.set_invoke_handler(dispatcher->handler());

  constexpr std::string_view kArgs = R"({"event":"not_counted"})";
  for (int i = 0; i < 1000; ++i) (void)shell.call("main", "record_usage", kArgs);
  std::vector<double> samples;
  constexpr int kCalls = 20000;
  samples.reserve(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    const auto start = std::chrono::steady_clock::now();
    (void)shell.call("main", "record_usage", kArgs);
    samples.push_back(bench::ms_since(start) * 1000.0);
  }
  std::printf("headless round trip of a Sync command: median %.1f us, p99 %.1f us (%d calls)\n",
              percentile(samples, 0.5), percentile(samples, 0.99), kCalls);

  // 1,000 calls in flight from 8 callers.
  constexpr int kCallers = 8;
  constexpr int kEach = 125;
  constexpr int kTotal = kCallers * kEach;
  std::vector<std::atomic<int>> answers(kTotal);
  std::atomic<int> answered{0};
  std::mutex mutex;
  std::condition_variable done;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (int i = 0; i < kEach; ++i) {
        const int id = c * kEach + i;
        auto payload = shell::read_call_body("record_usage", "application/json", kArgs);
        shell::Responder responder([&, id](shell::AnswerKind kind, const std::string& text) {
          if (kind == shell::AnswerKind::Ok && text == "null") answers[static_cast<std::size_t>(id)].fetch_add(1);
          if (answered.fetch_add(1) + 1 == kTotal) {
            std::lock_guard lock(mutex);
            done.notify_all();
          }
        });
        shell.route(shell::Request{"record_usage", std::get<shell::Payload>(std::move(payload)), "main",
                                   std::move(responder)});
      }
    });
  }
  for (std::thread& t : callers) t.join();
  {
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::seconds(30), [&] { return answered.load() >= kTotal; });
  }
  const double elapsed = bench::ms_since(start);
  dispatcher.reset();  // any late answer arrives before the count
  int lost = 0;
  int doubled = 0;
  for (const auto& a : answers) {
    if (a.load() == 0) ++lost;
    if (a.load() > 1) ++doubled;
  }
  std::printf("%d calls in flight from %d callers: all answered in %.1f ms; lost %d, answered twice %d\n", kTotal,
              kCallers, elapsed, lost, doubled);
  std::error_code ec;
  std::filesystem::remove_all(*folder, ec);
  return 0;
}
