#include "mcp/http.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>

#include "tools/tools.h"
#include "records/json_codec.h"
#include "records/json_text.h"
#include "test_util.h"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// What the server sent on one connection: all of it, the first reply when one could be
// read from it, what came after that reply, and whether the server closed the connection.
struct Exchange {
  std::string raw;
  std::optional<http::response<http::string_body>> reply;
  std::string trailing;
  bool closed = false;
  unsigned status() const { return reply ? reply->result_int() : 0; }
};

// A plain loopback connection that writes bytes as given and reads to the end.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  }

  // A server that stops reading and closes makes the rest of the write fail; that is
  // what some tests want, so it is not an error here.
  void write(std::string_view bytes) {
    boost::system::error_code ignored;
    asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ignored);
  }

  // Reads until the server closes the connection or `limit` passes.
  Exchange read_to_end(std::chrono::milliseconds limit = 10s) {
    Exchange ex;
    std::array<char, 65536> buf{};
    bool ended = false;
    std::function<void()> next = [&] {
      socket_.async_read_some(asio::buffer(buf), [&](boost::system::error_code ec, std::size_t n) {
        ex.raw.append(buf.data(), n);
        if (ec) {
          ended = true;
          return;
        }
        next();
      });
    };
    next();
    io_.run_for(limit);
    if (!ended) {
      socket_.close();
      io_.restart();
      io_.run();
    }
    ex.closed = ended;

    http::response_parser<http::string_body> parser;
    parser.eager(true);
    parser.body_limit(boost::none);
    boost::beast::error_code ec;
    std::size_t used = 0;
    while (!parser.is_done() && used < ex.raw.size()) {
      const std::size_t n = parser.put(asio::buffer(ex.raw.data() + used, ex.raw.size() - used), ec);
      if (ec || n == 0) break;
      used += n;
    }
    if (!ec && !parser.is_done() && parser.is_header_done()) parser.put_eof(ec);
    if (!ec && parser.is_done()) {
      ex.reply = parser.release();
      ex.trailing = ex.raw.substr(used);
    }
    return ex;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
};

Exchange exchange(std::uint16_t port, std::string_view raw) {
  RawClient client(port);
  client.write(raw);
  return client.read_to_end();
}

// As exchange, with nothing read when the connection is refused.
Exchange try_exchange(std::uint16_t port, std::string_view raw) {
  try {
    return exchange(port, raw);
  } catch (const boost::system::system_error&) {
    return {};
  }
}

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr std::string_view kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
const std::string kTokenRefusal =
    R"({"error":{"code":-32001,"message":"missing or wrong token — copy the setup command from Tamsel's MCP settings"},"id":null,"jsonrpc":"2.0"})";

json parse(std::string_view text) { return *tamsel::json::Codec<json>::read(*tamsel::json::parse_text(text)); }

std::string error_body(int code, std::string_view message) {
  return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + std::string(message) +
         R"("},"id":null,"jsonrpc":"2.0"})";
}

TEST(HttpGates, BearerTokenMatchesOnlyTheWholeNonEmptyToken) {
  EXPECT_TRUE(bearer_token_matches("Bearer abc", "abc"));
  EXPECT_TRUE(bearer_token_matches("Bearer \t abc \xC2\xA0", "abc"));  // white space, U+00A0 included
  EXPECT_FALSE(bearer_token_matches("Bearer ", ""));
  EXPECT_FALSE(bearer_token_matches("Bearer  ", ""));
  EXPECT_FALSE(bearer_token_matches("Bearer ab", "abc"));
  EXPECT_FALSE(bearer_token_matches("Bearer abcd", "abc"));
  EXPECT_FALSE(bearer_token_matches("Bearer a c", "abc"));
  EXPECT_FALSE(bearer_token_matches("Bearerabc", "abc"));
  EXPECT_FALSE(bearer_token_matches("Basic abc", "abc"));
}

TEST(HttpGates, LocalHostAndOrigin) {
  EXPECT_TRUE(is_local_host("[::1]:80", 80));
  EXPECT_TRUE(is_local_host("LocalHost:80", 80));
  EXPECT_FALSE(is_local_host("127.0.0.1:080", 80));
  EXPECT_FALSE(is_local_host("127.0.0.1:80 ", 80));
  EXPECT_FALSE(is_local_host("127.0.0.2:80", 80));
  for (std::string_view ok : {"http://localhost", "http://127.0.0.1:1/", "http://[::1]:x", "http://localhost/a"}) {
    EXPECT_TRUE(is_local_origin(ok)) << ok;
  }
  for (std::string_view bad : {"HTTP://localhost", "http://LOCALHOST", "http://localhost.x", "http://[::1]x", "null", ""}) {
    EXPECT_FALSE(is_local_origin(bad)) << bad;
  }
}

// Time-outs far above any pause of a loaded test machine, so that only the tests of slow
// clients, which set their own, ever see a client dropped.
struct Limits {
  std::chrono::milliseconds header_timeout = 5000ms;
  std::chrono::milliseconds io_timeout = 5000ms;
  std::size_t max_idle_connections = kMaxMcpHttpIdleConnections;
};

// A vault with one note, a per-user folder whose settings name the vault (full access),
// the token and port 0, and a server over them.
class HttpTest : public ::testing::Test {
 protected:
  HttpTest() {
    test::write_file(vault / "notes" / "Hello.md", "# Hello\n\nworld\n");
    fs::create_directories(vault / ".tamsel");
    EXPECT_TRUE(store.update([&](AppConfig& c) {
      c.vaultPath = vault.string();
      c.cliAccess[vault.string()] = CliAccess::Full;
      c.mcpServer.port = 0;
      c.mcpServer.token = kToken;
    }));
  }

  void start(Limits limits = {}) {
    auto started = McpHttpServer::start(McpHttpOptions{.settings = store,
                                                       .env = env,
                                                       .clock = clock,
                                                       .usage = usage,
                                                       .run_program = runner,
                                                       .header_timeout = limits.header_timeout,
                                                       .io_timeout = limits.io_timeout,
                                                       .max_idle_connections = limits.max_idle_connections});
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
  }

  std::uint16_t port() const { return server->port(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

  // One raw request on a connection of its own; the server's reply as read to its close.
  Exchange send(const std::string& raw) { return exchange(port(), raw); }

  // A request with the usual headers; `extra` lines ("Name: value\r\n") come after them,
  // and a header named in `drop` is left out.
  std::string request(std::string_view method, std::string_view body = kPing, std::string_view extra = "",
                      std::string_view target = "/mcp", const std::vector<std::string>& drop = {}) const {
    auto keep = [&](std::string_view name) { return std::find(drop.begin(), drop.end(), name) == drop.end(); };
    std::string raw = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    if (keep("Host")) raw += "Host: " + host() + "\r\n";
    if (keep("Authorization")) raw += "Authorization: Bearer " + kToken + "\r\n";
    if (method == "POST") raw += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    raw += std::string(extra) + "\r\n";
    if (method == "POST") raw += body;
    return raw;
  }
  Exchange post(std::string_view body, std::string_view extra = "") { return send(request("POST", body, extra)); }

  test::TempDir tmp;
  fs::path appdata = tmp.path() / "appdata";
  fs::path vault = tmp.path() / "vault";
  platform::Env env = [this](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "APPDATA") return appdata.string();
    if (std::string_view(name) == "DO_NOT_TRACK") return "1";
    return std::nullopt;
  };
  platform::SystemClock clock;
  std::ostringstream diagnostics;
  SettingsStore store{env, clock, diagnostics};
  usage::UsageCounter usage{env, clock};
  platform::ProgramRunner runner = [](const std::string&, const std::vector<std::string>&) -> Result<int> { return 0; };
  std::unique_ptr<McpHttpServer> server;
};

TEST_F(HttpTest, RefusesWhatFailsTheGatesWithTheirStatus) {
  start();
  const std::string forbidden = error_body(-32000, "forbidden");
  const std::string p = std::to_string(port());
  struct Case {
    std::string name;
    std::string raw;
    unsigned status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"no token", request("POST", kPing, "", "/mcp", {"Authorization"}), 401, kTokenRefusal},
      {"wrong token", request("POST", kPing, "Authorization: Bearer nope\r\n", "/mcp", {"Authorization"}), 401,
       kTokenRefusal},
      {"prefix of the token", request("POST", kPing, "Authorization: Bearer " + kToken.substr(0, 63) + "\r\n", "/mcp",
                                      {"Authorization"}),
       401, kTokenRefusal},
      {"lower-case scheme", request("POST", kPing, "Authorization: bearer " + kToken + "\r\n", "/mcp", {"Authorization"}),
       401, kTokenRefusal},
      {"token alone", request("POST", kPing, "Authorization: " + kToken + "\r\n", "/mcp", {"Authorization"}), 401,
       kTokenRefusal},
      {"two blanks", request("POST", kPing, "Authorization: Bearer  " + kToken + "\r\n", "/mcp", {"Authorization"}), 200,
       std::string(kPong)},
      {"no host", request("POST", kPing, "", "/mcp", {"Host"}), 403, forbidden},
      {"foreign host", request("POST", kPing, "Host: example.com:" + p + "\r\n", "/mcp", {"Host"}), 403, forbidden},
      {"host without port", request("POST", kPing, "Host: localhost\r\n", "/mcp", {"Host"}), 403, forbidden},
      {"host with another port", request("POST", kPing, "Host: localhost:1\r\n", "/mcp", {"Host"}), 403, forbidden},
      {"host in capitals", request("POST", kPing, "Host: LOCALHOST:" + p + "\r\n", "/mcp", {"Host"}), 200,
       std::string(kPong)},
      {"foreign origin", request("POST", kPing, "Origin: http://evil.example\r\n"), 403, forbidden},
      {"https origin", request("POST", kPing, "Origin: https://localhost\r\n"), 403, forbidden},
      {"origin without scheme", request("POST", kPing, "Origin: localhost:3000\r\n"), 403, forbidden},
      {"local name running on", request("POST", kPing, "Origin: http://localhost.evil.example\r\n"), 403, forbidden},
      {"local origin with port", request("POST", kPing, "Origin: http://localhost:5173\r\n"), 200, std::string(kPong)},
      {"local origin with path", request("POST", kPing, "Origin: http://[::1]/app\r\n"), 200, std::string(kPong)},
      {"the host twice", request("POST", kPing, "Host: " + host() + "\r\n"), 403, forbidden},
      {"a foreign host after the local one", request("POST", kPing, "Host: example.com:" + p + "\r\n"), 403,
       forbidden},
      {"two local origins", request("POST", kPing, "Origin: http://localhost\r\nOrigin: http://127.0.0.1\r\n"), 403,
       forbidden},
      {"a foreign origin after a local one",
       request("POST", kPing, "Origin: http://localhost\r\nOrigin: http://evil.example\r\n"), 403, forbidden},
      {"forbidden before the token", request("POST", kPing, "Origin: null\r\n", "/mcp", {"Authorization"}), 403,
       forbidden},
      {"query string", request("POST", kPing, "", "/mcp?x=1"), 200, std::string(kPong)},
      {"trailing slash", request("POST", kPing, "", "/mcp/"), 404, error_body(-32000, "not found")},
      {"capital path", request("POST", kPing, "", "/MCP"), 404, error_body(-32000, "not found")},
      {"put elsewhere", request("PUT", "", "", "/other"), 404, error_body(-32000, "not found")},
      {"get without token", request("GET", "", "", "/mcp", {"Authorization"}), 401, kTokenRefusal},
      {"get", request("GET", "", ""), 405, error_body(-32000, "use POST")},
      {"not json", request("POST", "{\"id\":"), 400, error_body(-32700, "parse error")},
      {"trailing text", request("POST", std::string(kPing) + " x"), 400, error_body(-32700, "parse error")},
      {"unknown session", request("POST", kPing, "Mcp-Session-Id: 00000000-0000-4000-8000-000000000000\r\n"), 404,
       error_body(-32000, "unknown session; initialize again")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exchange ex = send(c.raw);
    ASSERT_TRUE(ex.reply) << ex.raw;
    EXPECT_EQ(ex.reply->result_int(), c.status);
    EXPECT_EQ(ex.reply->body(), c.body);
    EXPECT_TRUE(ex.closed);
    const std::string_view type = (*ex.reply)[http::field::content_type];
    EXPECT_EQ(type, c.status == 405 ? "text/plain; charset=UTF-8" : "application/json");
    EXPECT_EQ((*ex.reply)[http::field::www_authenticate], c.status == 401 ? "Bearer" : "");
    EXPECT_EQ((*ex.reply)[http::field::allow], c.status == 405 ? "POST, DELETE" : "");
  }
}

TEST_F(HttpTest, EmptyOrRotatedTokenRefusesTheNextRequest) {
  start();
  ASSERT_EQ(post(kPing).status(), 200u);

  ASSERT_TRUE(store.set_mcp_token("fresh-token"));
  EXPECT_EQ(post(kPing).status(), 401u);
  EXPECT_EQ(send(request("POST", kPing, "Authorization: Bearer fresh-token\r\n", "/mcp", {"Authorization"})).status(),
            200u);

  ASSERT_TRUE(store.set_mcp_token(""));
  for (std::string header : {"Authorization: Bearer \r\n", "Authorization: Bearer\r\n", ""}) {
    EXPECT_EQ(send(request("POST", kPing, header, "/mcp", {"Authorization"})).status(), 401u) << header;
  }
}

TEST_F(HttpTest, SessionFromInitializeToDelete) {
  start();
  const Exchange init = post(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","clientInfo":{"name":"Test Agent","version":"1"}}})");
  ASSERT_EQ(init.status(), 200u) << init.raw;
  const std::string session((*init.reply)["Mcp-Session-Id"]);
  ASSERT_EQ(session.size(), 36u);
  EXPECT_EQ(parse(init.reply->body())["result"]["protocolVersion"], "2025-03-26");
  EXPECT_EQ(server->activity(), (McpActivity{"Test Agent", server->activity().lastSeenMs, 1}));
  EXPECT_GT(server->activity().lastSeenMs, 0u);

  const std::string with_session = "Mcp-Session-Id: " + session + "\r\n";
  const Exchange note = post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", with_session);
  EXPECT_EQ(note.status(), 202u);
  EXPECT_EQ(note.reply->body(), "");
  EXPECT_EQ((*note.reply)["Mcp-Session-Id"], "");

  const Exchange list = post(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", with_session);
  ASSERT_EQ(list.status(), 200u);
  const json tools = parse(list.reply->body())["result"]["tools"];
  EXPECT_EQ(tools.size(), tool_catalogue().size());

  const Exchange call = post(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"read_note","arguments":{"path":"Hello.md"}}})",
      with_session);
  ASSERT_EQ(call.status(), 200u);
  const json result = parse(call.reply->body())["result"];
  EXPECT_EQ(result["isError"], false);
  EXPECT_NE(result["content"][0]["text"].get<std::string>().find("world"), std::string::npos);
  EXPECT_EQ(server->http_clients().recent_http_clients(0), std::vector<std::string>{"Test Agent"});

  const Exchange del = send(request("DELETE", "", with_session));
  EXPECT_EQ(del.status(), 204u);
  EXPECT_EQ(del.reply->body(), "");
  EXPECT_EQ((*del.reply)[http::field::content_length], "");
  EXPECT_EQ(server->activity().sessions, 0u);
  EXPECT_EQ(post(kPing, with_session).status(), 404u);
  // Deleting an id that is not there, or none, still answers 204.
  EXPECT_EQ(send(request("DELETE", "", with_session)).status(), 204u);
  EXPECT_EQ(send(request("DELETE", "")).status(), 204u);
}

TEST_F(HttpTest, BatchesAnswerAsArrays) {
  start();
  const Exchange both = post(R"([{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"Bot"}}},)"
                             R"({"jsonrpc":"2.0","method":"notifications/initialized"},)"
                             R"({"jsonrpc":"2.0","id":2,"method":"ping"}])");
  ASSERT_EQ(both.status(), 200u);
  const json replies = parse(both.reply->body());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], parse(R"({"id":2,"jsonrpc":"2.0","result":{}})"));
  EXPECT_EQ((*both.reply)["Mcp-Session-Id"].size(), 36u);

  EXPECT_EQ(post(std::string("[") + std::string(kPing) + "]").reply->body(), "[" + std::string(kPong) + "]");
  EXPECT_EQ(post("[]").status(), 202u);
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").status(), 202u);
}

TEST_F(HttpTest, SixtyFifthSessionForgetsTheFirst) {
  start();
  std::vector<std::string> ids;
  for (int i = 0; i < 65; ++i) {
    const Exchange ex = post(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
    ASSERT_EQ(ex.status(), 200u);
    ids.emplace_back((*ex.reply)["Mcp-Session-Id"]);
  }
  EXPECT_EQ(server->activity().sessions, 64u);
  EXPECT_EQ(server->activity().lastClient, "unknown");
  EXPECT_EQ(post(kPing, "Mcp-Session-Id: " + ids[0] + "\r\n").status(), 404u);
  EXPECT_EQ(post(kPing, "Mcp-Session-Id: " + ids[1] + "\r\n").status(), 200u);
}

TEST_F(HttpTest, WithoutAVaultEveryPostIsToldToOpenOne) {
  ASSERT_TRUE(store.update([](AppConfig& c) { c.vaultPath.reset(); }));
  start();
  const Exchange init = post(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  EXPECT_EQ(init.status(), 200u);
  EXPECT_EQ(init.reply->body(), error_body(-32000, "open a vault in Tamsel first"));
  EXPECT_EQ((*init.reply)["Mcp-Session-Id"].size(), 36u);
}

TEST_F(HttpTest, BodiesAreReadUpToTwoMebibytes) {
  start();
  std::string exact(kPing);
  exact.resize(kMaxMcpHttpBodyBytes, ' ');
  const Exchange served = post(exact);
  EXPECT_EQ(served.status(), 200u);
  EXPECT_EQ(served.reply->body(), kPong);

  // Past the limit the body is cut and the connection closed; what follows the cut, here a
  // whole second request, is never read as one. A cut inside the JSON text is a parse error.
  const std::string smuggled = request("POST", R"({"jsonrpc":"2.0","id":9,"method":"ping"})");
  std::string inside = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")";
  inside.resize(kMaxMcpHttpBodyBytes + 10, 'a');
  inside += "\"}}" + smuggled;
  const Exchange cut = post(inside);
  ASSERT_TRUE(cut.reply) << cut.raw.substr(0, 200);
  EXPECT_EQ(cut.status(), 400u);
  EXPECT_EQ(cut.reply->body(), error_body(-32700, "parse error"));
  EXPECT_TRUE(cut.closed);
  EXPECT_EQ(cut.trailing, "") << "a second reply followed";

  // A cut that happens to leave whole JSON serves it, and still reads nothing further.
  std::string padded(kPing);
  padded.resize(kMaxMcpHttpBodyBytes, ' ');
  padded += "x" + smuggled;
  const Exchange whole = post(padded);
  EXPECT_EQ(whole.status(), 200u);
  EXPECT_EQ(whole.reply->body(), kPong);
  EXPECT_TRUE(whole.closed);
  EXPECT_EQ(whole.trailing, "");
  EXPECT_EQ(post(kPing).status(), 200u);
}

TEST_F(HttpTest, AmbiguousOrOversizedFramingIsRefused) {
  start();
  const std::string head = "POST /mcp HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " + kToken + "\r\n";
  const std::string chunked = "28\r\n" + std::string(kPing) + "\r\n0\r\n\r\n";
  const std::string unreadable = error_body(-32700, "unreadable body");
  struct Case {
    std::string name;
    std::string raw;
    unsigned status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked, 200, std::string(kPong)},
      {"chunked and a length",
       head + "Transfer-Encoding: chunked\r\nContent-Length: " + std::to_string(chunked.size()) + "\r\n\r\n" + chunked,
       400, unreadable},
      {"a length and chunked",
       head + "Content-Length: " + std::to_string(chunked.size()) + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked,
       400, unreadable},
      {"another coding and a length", head + "Transfer-Encoding: gzip\r\nContent-Length: 40\r\n\r\n" + std::string(kPing),
       400, unreadable},
      {"another coding", head + "Transfer-Encoding: gzip\r\n\r\n" + std::string(kPing), 400, unreadable},
      {"another coding before chunked", head + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked, 400, unreadable},
      {"chunked before another coding", head + "Transfer-Encoding: chunked, gzip\r\n\r\n" + chunked, 400, unreadable},
      {"chunked twice in one header", head + "Transfer-Encoding: chunked, chunked\r\n\r\n" + chunked, 400, unreadable},
      {"chunked in two headers",
       head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, 400, unreadable},
      {"chunked in capitals", head + "Transfer-Encoding: Chunked\r\n\r\n" + chunked, 400, unreadable},
      {"identity", head + "Transfer-Encoding: identity\r\nContent-Length: 40\r\n\r\n" + std::string(kPing), 400,
       unreadable},
      {"two lengths", head + "Content-Length: 40\r\nContent-Length: 41\r\n\r\n" + std::string(kPing), 400, unreadable},
      {"bad chunk", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400, unreadable},
      {"header too large", head + "X-Pad: " + std::string(kMaxMcpHttpHeaderBytes, 'a') + "\r\n\r\n", 400, unreadable},
      {"not http", "hello\r\n\r\n", 400, unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exchange ex = send(c.raw);
    ASSERT_TRUE(ex.reply) << ex.raw;
    EXPECT_EQ(ex.reply->result_int(), c.status);
    EXPECT_EQ(ex.reply->body(), c.body);
    EXPECT_TRUE(ex.closed);
    EXPECT_EQ(ex.trailing, "");
  }
}

TEST_F(HttpTest, TakenPortMovesToTheNextFreeOne) {
  asio::io_context io;
  tcp::acceptor taken(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const std::uint16_t asked = taken.local_endpoint().port();
  ASSERT_TRUE(store.update([&](AppConfig& c) { c.mcpServer.port = asked; }));
  start();
  EXPECT_GT(port(), asked);
  EXPECT_LE(port(), asked + kMcpHttpPortFallbacks);
  EXPECT_EQ(post(kPing).status(), 200u);
  EXPECT_EQ(send(request("POST", kPing, "Host: 127.0.0.1:" + std::to_string(asked) + "\r\n", "/mcp", {"Host"})).status(),
            403u);
  server.reset();

  // With the asked port and all ten after it taken, nothing starts.
  std::vector<std::unique_ptr<tcp::acceptor>> holders;
  for (unsigned p = asked + 1u; p <= asked + unsigned{kMcpHttpPortFallbacks}; ++p) {
    auto a = std::make_unique<tcp::acceptor>(io);
    boost::system::error_code ec;
    a->open(tcp::v4(), ec);
    a->set_option(asio::socket_base::reuse_address(true), ec);  // past the closing connections of the first run
    a->bind(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(p)), ec);
    a->listen(16, ec);  // a port some other program holds is just as taken
    holders.push_back(std::move(a));
  }
  auto failed = McpHttpServer::start(McpHttpOptions{.settings = store, .env = env, .clock = clock, .usage = usage});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), AppError::Kind::Other);
  EXPECT_TRUE(failed.error().message().starts_with("could not start the MCP server: ")) << failed.error();
}

// The descriptor of the socket listening on `port` in this process.
int listening_socket(std::uint16_t port) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* entry = ::readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int listening = 0;
    socklen_t optlen = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 && addr.sin_family == AF_INET &&
        ntohs(addr.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optlen) == 0 &&
        listening) {
      found = fd;
    }
  }
  ::closedir(dir);
  return found;
}

TEST_F(HttpTest, ThreadThatEndsMarksTheServerStopped) {
  start();
  EXPECT_TRUE(server->running());
  ASSERT_EQ(post(kPing).status(), 200u);

  // Break the listening socket under the server: the wait for the next request fails.
  const int fd = listening_socket(port());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::shutdown(fd, SHUT_RDWR), 0);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server->running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(server->running());
  EXPECT_FALSE(try_exchange(port(), request("POST")).reply);
  server->stop();
  EXPECT_FALSE(server->running());
}

TEST_F(HttpTest, StopEndsTheServerAndItsSessions) {
  // A client that would hold its connection for a minute does not hold up the stop: it is
  // closed by it.
  start({.header_timeout = 60s});
  const Exchange init = post(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  const std::string session((*init.reply)["Mcp-Session-Id"]);
  RawClient silent(port());
  EXPECT_EQ(post(kPing).status(), 200u);  // the silent connection has been taken by now
  server->stop();
  const Exchange ended = silent.read_to_end();
  EXPECT_TRUE(ended.closed);
  EXPECT_EQ(ended.raw, "");
  EXPECT_FALSE(server->running());
  EXPECT_FALSE(try_exchange(port(), request("POST")).reply);

  // A session of an earlier run is unknown to the next one.
  ASSERT_TRUE(store.update([&](AppConfig& c) { c.mcpServer.port = server->port(); }));
  server.reset();
  start();
  EXPECT_EQ(post(kPing, "Mcp-Session-Id: " + session + "\r\n").status(), 404u);
}

TEST_F(HttpTest, ARequestWhoseHandlingThrowsIsDroppedAlone) {
  runner = [](const std::string&, const std::vector<std::string>&) -> Result<int> {
    throw std::runtime_error("helper program blew up");
  };
  start();
  const Exchange dropped = post(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"open_in_app","arguments":{"path":"Hello.md"}}})");
  EXPECT_TRUE(dropped.closed);
  EXPECT_FALSE(dropped.reply) << dropped.raw;
  EXPECT_TRUE(server->running());
  EXPECT_EQ(post(kPing).status(), 200u);
}


// --- Load and slow clients -------------------------------------------------------------------

TEST_F(HttpTest, LoadOfEightClientsIsAnsweredInFull) {
  start();
  constexpr int kClients = 8;
  constexpr int kEach = 250;
  std::atomic<int> right{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < kEach; ++i) {
        const std::string id = std::to_string(c * 1000 + i);
        const Exchange ex = try_exchange(port(), request("POST", R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})"));
        if (ex.status() == 200 && ex.reply->body() == R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})") ++right;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(right.load(), kClients * kEach);
  EXPECT_TRUE(server->running());
}

// Clients on a thread of their own, against one port: idle ones connect and send nothing
// (and connect again when the server closes them, as often as they are allowed), slow ones
// send a request header a byte at a time and never finish it. It counts what happens to
// them; everything it opened is closed when it goes.
class Swarm {
 public:
  explicit Swarm(std::uint16_t port) : endpoint_(asio::ip::address_v4::loopback(), port), guard_(io_.get_executor()) {
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Swarm() {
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
  Swarm(const Swarm&) = delete;
  Swarm& operator=(const Swarm&) = delete;

  void add_idle(int count, int reconnects = 0) { add(count, false, reconnects, {}); }
  void add_slow(int count, std::chrono::milliseconds interval) { add(count, true, 0, interval); }

  // Waits until `count` connections have been made, for at most `limit`.
  bool wait_connected(int count, std::chrono::seconds limit = 60s) const {
    return wait([&] { return connected_ >= count; }, limit);
  }
  // Waits until the server has closed `count` of them, for at most `limit`.
  bool wait_closed(int count, std::chrono::seconds limit = 60s) const {
    return wait([&] { return closed_by_server_ >= count; }, limit);
  }

  int connected() const { return connected_; }
  int closed_by_server() const { return closed_by_server_; }
  int bytes_sent() const { return bytes_sent_; }
  int failures() const { return failures_; }

 private:
  struct Client {
    explicit Client(asio::io_context& io) : socket(io), timer(io) {}
    tcp::socket socket;
    asio::steady_timer timer;
    bool slow = false;
    int reconnects = 0;
    std::chrono::milliseconds interval{};
    std::size_t sent = 0;
    char byte = 0;
    std::array<char, 256> buffer{};
  };

  template <class F>
  static bool wait(F&& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  void add(int count, bool slow, int reconnects, std::chrono::milliseconds interval) {
    asio::post(io_, [=, this] {
      for (int i = 0; i < count; ++i) {
        auto& c = *clients_.emplace_back(std::make_unique<Client>(io_));
        c.slow = slow;
        c.reconnects = reconnects;
        c.interval = interval;
        connect(c);
      }
    });
  }

  void connect(Client& c) {
    c.socket.async_connect(endpoint_, [this, &c](boost::system::error_code ec) {
      if (stopping_) return;
      if (ec) {
        ++failures_;
        return;
      }
      ++connected_;
      watch(c);
      if (c.slow) send_next_byte(c);
    });
  }

  // Reads until the server closes the connection, which it counts.
  void watch(Client& c) {
    c.socket.async_read_some(asio::buffer(c.buffer), [this, &c](boost::system::error_code ec, std::size_t) {
      if (stopping_) return;
      if (!ec) return watch(c);
      ++closed_by_server_;
      c.timer.cancel();
      boost::system::error_code ignored;
      c.socket.close(ignored);
      if (c.reconnects-- > 0) {
        c.socket = tcp::socket(io_);
        connect(c);
      }
    });
  }

  // A header that a byte every `interval` would take minutes to finish.
  void send_next_byte(Client& c) {
    static const std::string header = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(15000, 'a');
    if (c.sent >= header.size()) return;
    c.byte = header[c.sent++];
    asio::async_write(c.socket, asio::buffer(&c.byte, 1), [this, &c](boost::system::error_code ec, std::size_t) {
      if (stopping_ || ec) return;
      ++bytes_sent_;
      c.timer.expires_after(c.interval);
      c.timer.async_wait([this, &c](boost::system::error_code wait_ec) {
        if (!stopping_ && !wait_ec) send_next_byte(c);
      });
    });
  }

  asio::io_context io_;
  tcp::endpoint endpoint_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::unique_ptr<Client>> clients_;  // used on the swarm's thread only
  bool stopping_ = false;                          // likewise
  std::atomic<int> connected_{0};
  std::atomic<int> closed_by_server_{0};
  std::atomic<int> bytes_sent_{0};
  std::atomic<int> failures_{0};
  std::thread thread_;
};

// Raises this process's limit of open descriptors to at least `needed`, as far as the hard
// limit allows; false when it cannot.
bool allow_descriptors(rlim_t needed) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= needed) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) return false;
  limit.rlim_cur = needed;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// 500 idle clients that connect again when closed and 200 that send a byte at a time: the
// client with the token is answered among them, every time, while all of them are still
// connected. (Its latency under this load is measured by bench/http_load_bench.)
TEST_F(HttpTest, ClientWithTheTokenIsAnsweredWhileIdleAndSlowClientsHoldTheirConnections) {
  constexpr int kIdle = 500;
  constexpr int kSlow = 200;
  ASSERT_TRUE(allow_descriptors(2 * (kIdle + kSlow) + 256)) << "this test needs about 1700 open descriptors";
  // With a long header time-out no idle or slow client is dropped during the test, so an
  // answer that had to wait for one of them to go would never come.
  start({.header_timeout = 120s});
  Swarm swarm(port());
  swarm.add_idle(kIdle, 3);
  swarm.add_slow(kSlow, 20ms);
  ASSERT_TRUE(swarm.wait_connected(kIdle + kSlow)) << swarm.connected() << " connected";
  // The server takes connections in the order they were made, so once this answer is in,
  // it holds every one of the swarm's.
  ASSERT_EQ(post(kPing).status(), 200u);
  const int sent_before = swarm.bytes_sent();

  constexpr int kRequests = 20;
  int answered = 0;
  for (int i = 0; i < kRequests; ++i) {
    const Exchange ex = post(kPing);
    if (ex.status() == 200 && ex.reply->body() == kPong) ++answered;
  }
  EXPECT_EQ(answered, kRequests);
  EXPECT_EQ(swarm.closed_by_server(), 0);
  EXPECT_EQ(swarm.connected(), kIdle + kSlow);
  EXPECT_EQ(swarm.failures(), 0);
  EXPECT_GT(swarm.bytes_sent(), sent_before) << "the slow clients stopped sending";
  EXPECT_TRUE(server->running());
}

TEST_F(HttpTest, PastTheIdleCapTheOldestIdleConnectionIsDroppedFirst) {
  start({.header_timeout = 120s, .max_idle_connections = 3});
  // The oldest connection has sent its header and waits for the rest of its body: it is
  // no longer idle and outlives every idle one.
  RawClient busy(port());
  const std::string raw = request("POST");
  busy.write(raw.substr(0, raw.size() - 5));
  EXPECT_EQ(post(kPing).status(), 200u);  // by now the busy header has been read

  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<RawClient>(port()));
  // Each request's connection is one more that waits for its header while it is taken,
  // and pushes out the idle one that has waited longest, in the order they came.
  for (std::size_t victim = 0; victim < 3; ++victim) {
    EXPECT_EQ(post(kPing).status(), 200u) << victim;
    const Exchange dropped = idle[victim]->read_to_end();
    EXPECT_TRUE(dropped.closed) << victim;
    EXPECT_EQ(dropped.raw, "") << victim;
    idle.push_back(std::make_unique<RawClient>(port()));
  }

  busy.write(raw.substr(raw.size() - 5));
  const Exchange finished = busy.read_to_end();
  EXPECT_EQ(finished.status(), 200u);
  EXPECT_EQ(finished.reply->body(), kPong);
}

TEST_F(HttpTest, SlowClientsAreDroppedAfterTheirTimeOutWithoutHoldingUpTheOthers) {
  // Time-outs long enough for a loaded machine to answer the fast client first.
  start({.header_timeout = 3s, .io_timeout = 3s});
  Swarm swarm(port());
  swarm.add_idle(2);
  swarm.add_slow(2, 50ms);  // bytes keep coming, the header never ends
  RawClient half_body(port());
  const std::string raw = request("POST", std::string(100, ' '));
  half_body.write(raw.substr(0, raw.size() - 60));
  ASSERT_TRUE(swarm.wait_connected(4));

  for (int i = 0; i < 10; ++i) EXPECT_EQ(post(kPing).status(), 200u);
  // The fast client was answered while the slow ones were still connected...
  EXPECT_EQ(swarm.closed_by_server(), 0);
  // ...and then each slow one is dropped without a reply.
  EXPECT_TRUE(swarm.wait_closed(4)) << swarm.closed_by_server() << " dropped";
  const Exchange body = half_body.read_to_end(60s);
  EXPECT_TRUE(body.closed);
  EXPECT_EQ(body.raw, "");
  EXPECT_EQ(post(kPing).status(), 200u);
}

}  // namespace
}  // namespace tamsel::cli
