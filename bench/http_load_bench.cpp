// Times a client with the token against the local MCP HTTP server while bad clients hold
// connections: 500 idle ones that connect again whenever they are closed, and 200 that
// send a request header a byte at a time and connect again when dropped. Prints the
// latency of a ping (connect, request, whole reply) with and without that load, as the
// median, the 95th percentile and the worst of 200 requests over about two seconds, in
// which the server drops every attacker at least once; the goal under load is 100 ms. Everything runs on 127.0.0.1 in this process; never fails on a time.
//
//   http_load_bench [requests]     (default 200)
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "bench_util.h"
#include "mcp/http.h"
#include "platform/clock.h"
#include "user_folder/settings_store.h"
#include "user_folder/usage.h"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Idle and slow clients on a thread of their own, each connecting again when closed.
class Attackers {
 public:
  Attackers(std::uint16_t port, int idle, int slow)
      : endpoint_(asio::ip::address_v4::loopback(), port), guard_(io_.get_executor()) {
    for (int i = 0; i < idle + slow; ++i) {
      auto& c = *clients_.emplace_back(std::make_unique<Client>(io_));
      c.slow = i >= idle;
    }
    asio::post(io_, [this] {
      for (auto& c : clients_) connect(*c);
    });
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Attackers() {
    asio::post(io_, [this] {
      stopping_ = true;
      for (auto& c : clients_) {
        boost::system::error_code ignored;
        c->socket.close(ignored);
        c->timer.cancel();
      }
    });
    guard_.reset();
    thread_.join();
  }

  int connected() const { return connected_; }
  int dropped() const { return dropped_; }

 private:
  struct Client {
    explicit Client(asio::io_context& io) : socket(io), timer(io) {}
    tcp::socket socket;
    asio::steady_timer timer;
    bool slow = false;
    std::size_t sent = 0;
    char byte = 0;
    std::array<char, 256> buffer{};
  };

  void connect(Client& c) {
    c.sent = 0;
    c.socket = tcp::socket(io_);
    c.socket.async_connect(endpoint_, [this, &c](boost::system::error_code ec) {
      if (stopping_) return;
      if (ec) return again_later(c);
      ++connected_;
      watch(c);
      if (c.slow) send_next_byte(c);
    });
  }

  void again_later(Client& c) {
    c.timer.expires_after(10ms);
    c.timer.async_wait([this, &c](boost::system::error_code ec) {
      if (!stopping_ && !ec) connect(c);
    });
  }

  void watch(Client& c) {
    c.socket.async_read_some(asio::buffer(c.buffer), [this, &c](boost::system::error_code ec, std::size_t) {
      if (stopping_) return;
      if (!ec) return watch(c);
      ++dropped_;
      c.timer.cancel();
      boost::system::error_code ignored;
      c.socket.close(ignored);
      connect(c);
    });
  }

  void send_next_byte(Client& c) {
    static const std::string header = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(15000, 'a');
    if (c.sent >= header.size()) return;
    c.byte = header[c.sent++];
    asio::async_write(c.socket, asio::buffer(&c.byte, 1), [this, &c](boost::system::error_code ec, std::size_t) {
      if (stopping_ || ec) return;
      c.timer.expires_after(10ms);
      c.timer.async_wait([this, &c](boost::system::error_code wait_ec) {
        if (!stopping_ && !wait_ec) send_next_byte(c);
      });
    });
  }

  asio::io_context io_;
  tcp::endpoint endpoint_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::unique_ptr<Client>> clients_;
  bool stopping_ = false;  // used on the attackers' thread only
  std::atomic<int> connected_{0};
  std::atomic<int> dropped_{0};
  std::thread thread_;
};

// One ping on a connection of its own; its time in milliseconds, or none when the reply
// was not the right one.
std::optional<double> timed_ping(std::uint16_t port) {
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAuthorization: Bearer " + kToken +
                              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body;
  const auto start = std::chrono::steady_clock::now();
  try {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    asio::write(socket, asio::buffer(request));
    std::string reply;
    boost::system::error_code ec;
    asio::read(socket, asio::dynamic_buffer(reply), ec);  // to the server's close
    if (reply.rfind("HTTP/1.1 200", 0) != 0 || reply.find(R"({"id":1,"jsonrpc":"2.0","result":{}})") == std::string::npos) {
      return std::nullopt;
    }
  } catch (const boost::system::system_error&) {
    return std::nullopt;
  }
  return tamsel::bench::ms_since(start);
}

// Times `count` pings, 10 ms apart so that they span the attackers' drops at the header
// time-out and their coming back, and prints the median, 95th percentile and worst.
void report(const char* label, std::uint16_t port, int count) {
  std::vector<double> times;
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) std::this_thread::sleep_for(10ms);
    if (auto ms = timed_ping(port)) {
      times.push_back(*ms);
    } else {
      ++failed;
    }
  }
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times.empty() ? 0.0 : times[static_cast<std::size_t>(q * (times.size() - 1))]; };
  std::printf("%-34s median %7.2f ms   p95 %7.2f ms   worst %8.2f ms   (%zu answered, %d failed)\n", label, at(0.5),
              at(0.95), times.empty() ? 0.0 : times.back(), times.size(), failed);
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  constexpr int kIdle = 500;
  constexpr int kSlow = 200;

  // Both ends of every connection are in this process.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 4096) {
    files.rlim_cur = std::min<rlim_t>(4096, files.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  const std::optional<fs::path> made = tamsel::bench::make_temp_folder("tamsel-http-bench");
  if (!made) return 1;
  const fs::path vault = *made / "vault";
  fs::create_directories(vault / "notes");
  fs::create_directories(vault / ".tamsel");
  const std::string appdata = (*made / "appdata").string();
  const tamsel::platform::Env env = [appdata](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "APPDATA") return appdata;
    if (std::string_view(name) == "DO_NOT_TRACK") return std::string("1");
    return std::nullopt;
  };
  const tamsel::platform::SystemClock clock;
  std::ostringstream diagnostics;
  tamsel::SettingsStore store(env, clock, diagnostics);
  if (!store.update([&](tamsel::AppConfig& c) {
        c.vaultPath = vault.string();
        c.cliAccess[vault.string()] = tamsel::CliAccess::Full;
        c.mcpServer.port = 0;
        c.mcpServer.token = kToken;
      })) {
    std::fprintf(stderr, "http_load_bench: cannot write the settings\n");
    return 1;
  }
  tamsel::usage::UsageCounter usage(env, clock);
  auto server = tamsel::cli::McpHttpServer::start(
      tamsel::cli::McpHttpOptions{.settings = store, .env = env, .clock = clock, .usage = usage});
  if (!server) {
    std::fprintf(stderr, "http_load_bench: %s\n", server.error().message().c_str());
    return 1;
  }
  const std::uint16_t port = (*server)->port();

  std::printf("token client, %d pings 10 ms apart, each on a connection of its own:\n", requests);
  report("alone", port, requests);
  {
    Attackers attackers(port, kIdle, kSlow);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (attackers.connected() < kIdle + kSlow && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(200ms);  // let the first bytes of the slow clients flow
    const int dropped_before = attackers.dropped();
    report("with 500 idle and 200 slow clients", port, requests);
    std::printf("  attackers: %d connections made, %d dropped by the server while timed (goal: 100 ms)\n",
                attackers.connected(), attackers.dropped() - dropped_before);
  }
  (*server)->stop();
  std::error_code ignored;
  fs::remove_all(*made, ignored);
  return 0;
}
