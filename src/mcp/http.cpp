#include "mcp/http.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "tools/app_api.h"
#include "mcp/mcp.h"
#include "platform/random.h"
#include "records/json_codec.h"
#include "records/json_text.h"
#include "base/text.h"
#include "base/unicode.h"

namespace tamsel::cli {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kTokenRefusal =
    "missing or wrong token \xE2\x80\x94 copy the setup command from Tamsel's MCP settings";

std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return text::ascii_lower(x) == text::ascii_lower(y);
         });
}

// The value of the first header of that name, compared without regard to ASCII case.
template <class Fields>
std::optional<std::string_view> first_header(const Fields& fields, std::string_view name) {
  for (const auto& field : fields) {
    if (iequals(sv(field.name_string()), name)) return sv(field.value());
  }
  return std::nullopt;
}

// How many headers of that name there are.
template <class Fields>
std::size_t count_headers(const Fields& fields, std::string_view name) {
  return static_cast<std::size_t>(
      std::count_if(fields.begin(), fields.end(), [&](const auto& field) { return iequals(sv(field.name_string()), name); }));
}

// One reply, before it becomes an HTTP message.
struct Reply {
  http::status status = http::status::ok;
  std::optional<std::string> body;
  std::optional<std::string> session;
  bool plain_text = false;  // the 405 reply's content type
  bool bearer_challenge = false;
  bool allow = false;
};

Reply error_reply(http::status status, int code, std::string_view message) {
  return Reply{.status = status, .body = jsonrpc_error_body(code, message)};
}

Reply unreadable_body() { return error_reply(http::status::bad_request, kJsonRpcParseError, "unreadable body"); }

// Accept failures after which listening cannot go on; the others (a connection reset
// before it was taken, no descriptors or memory for the moment) pass.
bool listener_broken(const beast::error_code& ec) {
  return ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor ||
         ec == asio::error::invalid_argument || ec == asio::error::not_socket || ec == asio::error::fault;
}

// The first `params.clientInfo.name` that is a string, in message order.
std::optional<std::string> client_info_name(const std::vector<Json>& messages) {
  for (const Json& m : messages) {
    if (!m.is_object()) continue;
    auto params = m.find("params");
    if (params == m.end() || !params->is_object()) continue;
    auto info = params->find("clientInfo");
    if (info == params->end() || !info->is_object()) continue;
    auto name = info->find("name");
    if (name != info->end() && name->is_string()) return name->get<std::string>();
  }
  return std::nullopt;
}

bool is_opening(const std::vector<Json>& messages) {
  return std::any_of(messages.begin(), messages.end(), [](const Json& m) {
    if (!m.is_object()) return false;
    auto method = m.find("method");
    return method != m.end() && method->is_string() && method->get_ref<const std::string&>() == "initialize";
  });
}

}  // namespace

std::string jsonrpc_error_body(int code, std::string_view message) {
  return json::value_to_compact(jsonrpc_error_response(nullptr, code, message));
}

bool is_local_host(std::string_view host, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  for (std::string_view name : {"127.0.0.1", "localhost", "[::1]"}) {
    if (iequals(host, std::string(name) + suffix)) return true;
  }
  return false;
}

bool is_local_origin(std::string_view origin) {
  constexpr std::string_view scheme = "http://";
  if (!origin.starts_with(scheme)) return false;
  origin.remove_prefix(scheme.size());
  for (std::string_view host : {"localhost", "127.0.0.1", "[::1]"}) {
    if (!origin.starts_with(host)) continue;
    const std::string_view rest = origin.substr(host.size());
    if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
  }
  return false;
}

bool bearer_token_matches(std::string_view authorization, std::string_view token) {
  constexpr std::string_view scheme = "Bearer ";
  if (token.empty() || !authorization.starts_with(scheme)) return false;
  const std::string_view presented = unicode::trim(authorization.substr(scheme.size()));
  // Digests of equal length, compared in constant time, so neither where the texts first
  // differ nor how long the token is shows in the time taken.
  unsigned char a[crypto_generichash_BYTES];
  unsigned char b[crypto_generichash_BYTES];
  crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char*>(presented.data()), presented.size(), nullptr,
                     0);
  crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
  return sodium_memcmp(a, b, sizeof a) == 0;
}

// --- The running server ----------------------------------------------------------------------

class Connection;

struct McpHttpServer::Core {
  explicit Core(McpHttpOptions opts) : options(std::move(opts)) {}
  // Connections released with the I/O context below must not ask for more.
  ~Core() { closing = true; }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  McpHttpOptions options;
  std::uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> running{true};

  // Session and activity state: taken by the server thread for the session steps and by
  // readers of the activity, never while a provider is asked or messages are dispatched.
  mutable std::mutex mutex;
  std::deque<std::string> session_order;
  std::map<std::string, std::string> sessions;  // id → client name
  McpActivity activity;
  HttpClientRegistry clients;

  // Used by the server thread only. The connections set and the idle list outlive the I/O
  // context, whose destruction may release the last connections. The idle list holds the
  // connections still waiting for their header, oldest first.
  std::set<Connection*> connections;
  std::list<Connection*> idle;
  bool accepting = false;
  bool closing = false;
  bool listener_failed = false;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer accept_pause{io};

  void serve();
  void accept_next();
  void on_accept(const beast::error_code& ec, tcp::socket socket);
  // Drops the connection that has waited longest for its header; false when none waits.
  bool drop_oldest_idle();
  void shut_down();

  // The request handling, run on the server thread one request at a time.
  std::optional<Reply> check_head(const http::request_parser<http::buffer_body>& parser,
                                  std::optional<std::string>& session_header) const;
  Reply answer_post(const std::optional<std::string>& session_header, std::string_view body);
  Reply answer_delete(const std::optional<std::string>& session_header);
  std::int64_t now_ms() const { return std::max<std::int64_t>(0, options.clock.now_ms()); }
};

// One connection and the one request it carries: read within the I/O time-out, answered,
// closed. Kept alive by the handlers of its pending operation.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(McpHttpServer::Core& core, tcp::socket socket) : core_(core), stream_(std::move(socket)) {
    core_.connections.insert(this);
    idle_entry_ = core_.idle.insert(core_.idle.end(), this);
  }
  ~Connection() {
    leave_idle();
    core_.connections.erase(this);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void start() {
    parser_.header_limit(static_cast<std::uint32_t>(kMaxMcpHttpHeaderBytes));
    parser_.body_limit(boost::none);  // the body is cut at its limit by read_body
    stream_.expires_after(core_.options.header_timeout);  // for the whole header, however it trickles in
    http::async_read_header(stream_, buffer_, parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
  }

  // Ends the connection and makes room for the next one. Every way through a request
  // ends here, once.
  void close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
    leave_idle();
    core_.connections.erase(this);
    core_.accept_next();
  }

 private:
  void leave_idle() {
    if (!idle_entry_) return;
    core_.idle.erase(*idle_entry_);
    idle_entry_.reset();
  }

  void on_header(beast::error_code ec) {
    if (core_.closing) return;
    leave_idle();
    if (ec) return refuse_or_drop(ec);
    guarded([&] {
      const auto& fields = parser_.get();
      const bool has_length = first_header(fields, "Content-Length").has_value();
      const std::size_t codings = count_headers(fields, "Transfer-Encoding");
      // A length beside a transfer coding, or any coding but chunked alone, leaves the end
      // of the body open to more than one reading; none is taken.
      if (codings > 0 && (has_length || codings > 1 || *first_header(fields, "Transfer-Encoding") != "chunked")) {
        return send(unreadable_body());
      }
      if (auto reply = core_.check_head(parser_, session_header_)) return send(std::move(*reply));
      if (parser_.get().method_string() == "DELETE") return send(core_.answer_delete(session_header_));
      stream_.expires_after(core_.options.io_timeout);  // for the whole body
      read_body();
    });
  }

  void read_body() {
    if (parser_.is_done() || body_.size() >= kMaxMcpHttpBodyBytes) return answer();
    // The body grows in windows as it arrives, so a short request costs a short buffer.
    const std::size_t start = body_.size();
    const std::size_t window = std::min<std::size_t>(64 * 1024, kMaxMcpHttpBodyBytes - start);
    body_.resize(start + window);
    auto& b = parser_.get().body();
    b.data = body_.data() + start;
    b.size = window;
    b.more = true;
    http::async_read(stream_, buffer_, parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
  }

  void on_body(beast::error_code ec) {
    if (core_.closing) return;
    const std::size_t unfilled = parser_.get().body().size;
    body_.resize(body_.size() - unfilled);
    if (ec == http::error::need_buffer) ec = {};
    if (ec) return refuse_or_drop(ec);
    // At the limit the rest is not read: the body is cut there, and the connection closes
    // with the reply.
    guarded([&] { read_body(); });
  }

  // A request that breaks the syntax is told so; one whose client went away, or that did
  // not arrive in time, is dropped.
  void refuse_or_drop(const beast::error_code& ec) {
    const bool syntax = ec.category() == http::make_error_code(http::error::bad_version).category() &&
                        ec != http::error::end_of_stream && ec != http::error::partial_message;
    if (syntax) return send(unreadable_body());
    close();
  }

  void answer() { send(core_.answer_post(session_header_, body_)); }

  // Runs one step of the handling; a step that throws drops the connection without a
  // reply, and the server goes on with the others.
  template <class F>
  void guarded(F&& step) {
    try {
      step();
    } catch (...) {
      close();
    }
  }

  void send(Reply reply) {
    auto& res = response_;
    res.version(11);
    res.result(reply.status);
    if (reply.body) {
      res.set(http::field::content_type, reply.plain_text ? "text/plain; charset=UTF-8" : "application/json");
      res.body() = std::move(*reply.body);
    }
    if (reply.session) res.set("Mcp-Session-Id", *reply.session);
    if (reply.bearer_challenge) res.set(http::field::www_authenticate, "Bearer");
    if (reply.allow) res.set(http::field::allow, "POST, DELETE");
    res.keep_alive(false);
    if (reply.status != http::status::no_content) res.prepare_payload();
    stream_.expires_after(core_.options.io_timeout);
    http::async_write(stream_, res, [self = shared_from_this()](beast::error_code, std::size_t) { self->close(); });
  }

  McpHttpServer::Core& core_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request_parser<http::buffer_body> parser_;
  std::optional<std::string> session_header_;
  std::string body_;
  http::response<http::string_body> response_;
  std::optional<std::list<Connection*>::iterator> idle_entry_;  // while the header is awaited
  bool closed_ = false;
};

void McpHttpServer::Core::serve() {
  try {
    accept_next();
    while (!stop.load() && !listener_failed) {
      io.run_for(kMcpHttpWait);
      if (io.stopped()) io.restart();
    }
  } catch (...) {
    // Whatever ended the loop, the server is down now and says so below.
  }
  shut_down();
  running.store(false);
}

void McpHttpServer::Core::accept_next() {
  if (accepting || closing || listener_failed) return;
  accepting = true;
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
}

void McpHttpServer::Core::on_accept(const beast::error_code& ec, tcp::socket socket) {
  accepting = false;
  if (closing) return;
  if (!ec) {
    std::make_shared<Connection>(*this, std::move(socket))->start();
    while (idle.size() > options.max_idle_connections) drop_oldest_idle();
    accept_next();
    return;
  }
  if (listener_broken(ec)) {
    listener_failed = true;
    io.stop();
    return;
  }
  // Out of descriptors: the connection that has waited longest for its header makes room
  // for the one waiting to be taken.
  const bool out_of_descriptors =
      ec == asio::error::no_descriptors || ec == beast::error_code(ENFILE, boost::system::system_category());
  if (out_of_descriptors && drop_oldest_idle()) {
    accept_next();
    return;
  }
  // Passing trouble: look again after one wait rather than spin on it.
  accept_pause.expires_after(kMcpHttpWait);
  accepting = true;
  accept_pause.async_wait([this](beast::error_code) {
    accepting = false;
    accept_next();
  });
}

bool McpHttpServer::Core::drop_oldest_idle() {
  if (idle.empty()) return false;
  idle.front()->close();
  return true;
}

void McpHttpServer::Core::shut_down() {
  closing = true;
  beast::error_code ignored;
  acceptor.close(ignored);
  accept_pause.cancel();
  for (Connection* c : std::vector<Connection*>(connections.begin(), connections.end())) c->close();
  std::lock_guard lock(mutex);
  session_order.clear();
  sessions.clear();
}

std::optional<Reply> McpHttpServer::Core::check_head(const http::request_parser<http::buffer_body>& parser,
                                                     std::optional<std::string>& session_header) const {
  const auto& req = parser.get();
  const auto host = first_header(req, "Host");
  const auto origin = first_header(req, "Origin");
  // A second Host or Origin could name another machine than the first; which one a proxy
  // or a browser acted on cannot be known, so neither is trusted.
  const bool repeated = count_headers(req, "Host") > 1 || count_headers(req, "Origin") > 1;
  if (repeated || !host || !is_local_host(*host, port) || (origin && !is_local_origin(*origin))) {
    return error_reply(http::status::forbidden, kMcpHttpServerError, "forbidden");
  }

  const std::string token = options.settings.load_config().mcpServer.token;
  const auto authorization = first_header(req, "Authorization");
  if (!authorization || !bearer_token_matches(*authorization, token)) {
    Reply reply = error_reply(http::status::unauthorized, kMcpHttpTokenError, kTokenRefusal);
    reply.bearer_challenge = true;
    return reply;
  }

  const std::string_view target = sv(req.target());
  if (target.substr(0, target.find('?')) != "/mcp") {
    return error_reply(http::status::not_found, kMcpHttpServerError, "not found");
  }

  if (auto id = first_header(req, "Mcp-Session-Id")) session_header = std::string(*id);

  const std::string_view method = sv(req.method_string());
  if (method != "POST" && method != "DELETE") {
    Reply reply = error_reply(http::status::method_not_allowed, kMcpHttpServerError, "use POST");
    reply.plain_text = true;
    reply.allow = true;
    return reply;
  }
  return std::nullopt;
}

Reply McpHttpServer::Core::answer_post(const std::optional<std::string>& session_header, std::string_view body) {
  // Straight into a JSON value: the body is at most 2 MiB, which bounds what it can cost.
  auto value = json::parse_text_to_value(body);
  if (!value) return error_reply(http::status::bad_request, kJsonRpcParseError, "parse error");
  const bool batch = value->is_array();
  std::vector<Json> messages;
  if (batch) {
    messages.assign(value->begin(), value->end());
  } else {
    messages.push_back(std::move(*value));
  }

  // A fresh id is drawn before the lock. Should the system give no random bytes, the request
  // goes on without a session, as one that opened none.
  const bool opening = is_opening(messages);
  std::optional<std::string> new_session;
  if (opening) {
    if (auto id = platform::random_uuid_v4()) new_session = std::move(*id);
  }

  std::string client;
  {
    std::lock_guard lock(mutex);
    if (new_session) {
      client = client_info_name(messages).value_or("unknown");
      activity.lastClient = client;
      while (session_order.size() >= kMaxMcpHttpSessions) {
        sessions.erase(session_order.front());
        session_order.pop_front();
      }
      session_order.push_back(*new_session);
      sessions.emplace(*new_session, client);
    } else if (session_header && !opening) {
      auto it = sessions.find(*session_header);
      if (it == sessions.end()) {
        return error_reply(http::status::not_found, kMcpHttpServerError, "unknown session; initialize again");
      }
      client = it->second;
    }
    const std::int64_t now = now_ms();
    activity.lastSeenMs = static_cast<std::uint64_t>(now);
    activity.sessions = sessions.size();
    clients.record_client(client, now);
  }

  const AppConfig config = options.settings.load_config();
  auto vault = resolve_vault(options.env, config.vaultPath, std::nullopt, config);
  if (!vault) {
    Reply reply = error_reply(http::status::ok, kMcpHttpServerError, "open a vault in Tamsel first");
    reply.session = new_session;
    return reply;
  }

  const ToolEnv env{vault->root, options.clock, options.run_program};
  const std::vector<Json> replies =
      handle_mcp_batch(McpConnection{env, vault->access, client, options.usage}, messages);

  Reply reply;
  reply.session = new_session;
  if (replies.empty()) {
    reply.status = http::status::accepted;
  } else {
    reply.body = json::value_to_compact(batch ? Json(replies) : replies.front());
  }
  return reply;
}

Reply McpHttpServer::Core::answer_delete(const std::optional<std::string>& session_header) {
  if (session_header) {
    std::lock_guard lock(mutex);
    sessions.erase(*session_header);  // the order keeps it until it is pushed out
    activity.sessions = sessions.size();
  }
  return Reply{.status = http::status::no_content};
}

// --- The handle --------------------------------------------------------------------------------

McpHttpServer::McpHttpServer(std::unique_ptr<Core> core, std::uint16_t port) : core_(std::move(core)), port_(port) {}

Result<std::unique_ptr<McpHttpServer>> McpHttpServer::start(McpHttpOptions options) {
  auto refuse = [](std::string_view why) {
    return fail(AppError::other("could not start the MCP server: " + std::string(why)));
  };
  if (sodium_init() < 0) return refuse("the cryptography library could not start");

  const std::uint16_t asked = options.settings.load_config().mcpServer.port;
  auto core = std::make_unique<Core>(std::move(options));

  const int tries = asked == 0 ? 1 : 1 + kMcpHttpPortFallbacks;
  std::string last_failure;
  bool bound = false;
  for (int i = 0; i < tries && !bound; ++i) {
    const auto port = static_cast<std::uint16_t>(std::min<unsigned>(asked + static_cast<unsigned>(i), 65535));
    beast::error_code ec;
    tcp::acceptor& acceptor = core->acceptor;
    if (acceptor.is_open()) acceptor.close(ec);
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    acceptor.open(endpoint.protocol(), ec);
    // Only lets a new server take the port over connections of an earlier run that are
    // still closing; it never binds beside another listener.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      last_failure = ec.message();
      continue;
    }
    core->port = acceptor.local_endpoint(ec).port();
    if (ec) {
      last_failure = ec.message();
      continue;
    }
    bound = true;
  }
  if (!bound) return refuse(last_failure);

  const std::uint16_t port = core->port;
  std::unique_ptr<McpHttpServer> server(new McpHttpServer(std::move(core), port));
  try {
    server->thread_ = std::thread([c = server->core_.get()] { c->serve(); });
  } catch (const std::system_error& e) {
    server->core_->running.store(false);
    return refuse(e.what());
  }
  return server;
}

McpHttpServer::~McpHttpServer() { stop(); }

void McpHttpServer::stop() {
  core_->stop.store(true);
  if (thread_.joinable()) thread_.join();
}

bool McpHttpServer::running() const { return core_->running.load(); }

McpActivity McpHttpServer::activity() const {
  std::lock_guard lock(core_->mutex);
  return core_->activity;
}

const HttpClientRegistry& McpHttpServer::http_clients() const { return core_->clients; }

}  // namespace tamsel::cli
