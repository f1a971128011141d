/*
 * Routes the page's calls to handlers and sends back what they give. `invoke` looks the name up,
 * checks the window, numbers the call and posts it to the pool of its kind; `run` then executes it
 * on that pool's thread and `answer` turns the reply into one of the responder's three forms. The
 * jobs use the dispatcher itself, so it must outlive them.
 */
#include "commands/dispatch.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "commands/window_rules.h"
#include "records/json_writer.h"
#include "records/vault_records.h"

namespace tamsel::commands {

namespace {

// File work and dialogs wait on the blocking pool; each open dialog holds one of its threads
// until the user answers, so it is larger than the machine's cores.
constexpr std::size_t kBlockingThreads = 64;

// `hardware_concurrency` may give 0 when the count is unknown. With at least two threads, one
// waiting command does not hold up the others.
std::size_t worker_threads() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

std::string quoted(std::string_view text) {
  json::Writer w;
  w.string(text);
  return w.take();
}

// Uses up the responder: each path calls it once and none calls it twice.
void answer(shell::Responder& responder, Reply reply) {
  if (reply) {
    std::move(responder).succeed(std::move(*reply));
    return;
  }
  if (const auto* error = std::get_if<AppError>(&reply.error())) {
    std::move(responder).fail_value(json::value_to_compact(app_error_to_value(*error)));
  } else {
    std::move(responder).fail_text(std::get<Refusal>(reply.error()).text);
  }
}

}  // namespace

std::string panic_text(std::uint64_t task, std::optional<std::string_view> message) {
  std::string text = "task " + std::to_string(task) + " panicked";
  if (message) text += " with message " + quoted(*message);
  return text;
}

struct Dispatcher::Pools {
  // One thread: synchronous commands run one after the other, in the order they came.
  boost::asio::thread_pool requests{1};
  boost::asio::thread_pool workers{worker_threads()};
  boost::asio::thread_pool blocking{kBlockingThreads};
};

Dispatcher::Dispatcher(const AppHandle& app, std::span<const CommandEntry> registry)
    : app_(app), registry_(registry), pools_(std::make_unique<Pools>()) {}

// Posted jobs hold `this`, so the pools are drained while the other members still exist. Joining
// also runs jobs that are queued but not yet started.
Dispatcher::~Dispatcher() {
  pools_->requests.join();
  pools_->workers.join();
  pools_->blocking.join();
}

// Compares whole names, letter case included. The result points into the registry.
const CommandEntry* Dispatcher::find(std::string_view name) const {
  for (const CommandEntry& entry : registry_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool Dispatcher::invoke(shell::Request& request) {
  const CommandEntry* entry = find(request.command);
  // Returns before anything is moved out of the request, so the shell can still answer it.
  if (entry == nullptr) return false;
  // Reads the label and the payload, so it must come before the request is moved into the job.
  if (auto refused = window_refusal(entry->name, request.window_label, request.payload)) {
    std::move(request.responder).fail_text(*refused);
    return true;
  }
  const std::uint64_t task = next_task_.fetch_add(1);
  auto job = [this, entry, task, request = std::move(request)]() mutable { run(*entry, std::move(request), task); };
  switch (entry->kind) {
    case Kind::Sync: boost::asio::post(pools_->requests, std::move(job)); break;
    case Kind::Async: boost::asio::post(pools_->workers, std::move(job)); break;
    case Kind::Blocking: boost::asio::post(pools_->blocking, std::move(job)); break;
  }
  return true;
}

void Dispatcher::run(const CommandEntry& entry, shell::Request request, std::uint64_t task) {
  // Declared outside the `try` so that a single `answer` at the end serves results, failures and
  // exceptions alike.
  Reply reply = reply_null();
  try {
    // Takes the command, payload and label but leaves the responder in the request for the answer
    // below.
    const Call call(std::move(request.command), std::move(request.payload), std::move(request.window_label), app_);
    reply = entry.handler(call);
  } catch (const std::exception& e) {
    reply = reply_error(AppError::other(panic_text(task, e.what())));
  } catch (...) {
    // Something thrown that is no `std::exception` has no message to quote.
    reply = reply_error(AppError::other(panic_text(task, std::nullopt)));
  }
  answer(request.responder, std::move(reply));
}

}  // namespace tamsel::commands
