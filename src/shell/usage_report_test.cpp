#include "shell/usage_report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "platform/file_io.h"
#include "shell/asset_table.h"
#include "shell/headless_shell.h"
#include "test_util.h"
#include "user_folder/settings_store.h"
#include "user_folder/usage.h"

namespace tamsel::usage {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::int64_t kNow = 1'700'000'000'000;  // 2023-11-14T22:13:20Z
constexpr std::string_view kToday = "2023-11-14";

constexpr std::string_view kDefaultSummary =
    R"({"agentAccess":"none","backup":"off","cursorAnimation":"on","darkPalette":"default","fontSize":"normal",)"
    R"("imageUpload":"local","language":"en","lightPalette":"default","lineHeight":"normal","lineWidth":"wide",)"
    R"("mcpServer":"off","outlineSound":"on","paragraphFocus":"off","pdfPaper":"system","theme":"system",)"
    R"("typewriterScroll":"on"})";

// The maker's endpoint played by the test on 127.0.0.1: it records every request and
// answers each with `status`, or, when `hang` is set, never answers until it is stopped.
class LoopbackEndpoint {
 public:
  struct Seen {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
  };

  explicit LoopbackEndpoint(unsigned status = 200, bool hang = false)
      : status_(status), hang_(hang), acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackEndpoint() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    // A connection of our own wakes the blocking accept.
    asio::io_context io;
    tcp::socket poke(io);
    boost::system::error_code ec;
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  void set_status(unsigned status) { status_ = status; }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Waits up to `limit` for `n` requests.
  bool wait_for(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return seen_.size() >= n; });
  }

 private:
  void serve() {
    for (;;) {
      tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      if (ec) continue;
      boost::beast::flat_buffer buffer;
      http::request<http::string_body> request;
      http::read(socket, buffer, request, ec);
      if (ec) continue;
      Seen seen{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
      for (const auto& field : request) seen.headers.emplace_back(field.name_string(), field.value());
      {
        std::unique_lock lock(mutex_);
        seen_.push_back(std::move(seen));
        changed_.notify_all();
        if (hang_) {
          changed_.wait(lock, [&] { return stopping_; });
          return;
        }
      }
      http::response<http::string_body> response(static_cast<http::status>(status_.load()), 11);
      response.prepare_payload();
      http::write(socket, response, ec);
    }
  }

  std::atomic<unsigned> status_;
  bool hang_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<Seen> seen_;
  std::thread thread_;
};

PostOptions loopback_options(std::chrono::milliseconds timeout = 5s) {
  PostOptions options;
  options.timeout = timeout;
  options.allow_loopback_http = true;
  return options;
}

// --- The summary and the report's text ----------------------------------------------------------

TEST(UsageReportText, MembersAndSettingsAreInByteOrder) {
  const UsageReport report{{{"tool:read_note", 3}, {"app_open", 1}, {"client:claude", 18446744073709551615u}},
                           "2023-11-13",
                           summarize_settings(default_app_config())};
  EXPECT_EQ(usage_report_text(report, "0.17.0"),
            R"({"counts":{"app_open":1,"client:claude":18446744073709551615,"tool:read_note":3},"day":"2023-11-13",)"
            R"("settings":)" + std::string(kDefaultSummary) +
                R"(,"t":"linux-x86_64","v":"0.17.0"})");
}

TEST(UsageReportText, TheSummaryDescribesTheSettingsWithoutPathsOrSecrets) {
  AppConfig config = default_app_config();
  config.backup.folder = "/home/u/Backups";
  config.imageUpload = {ImageUploadMode::Custom, "upload --key secret {path}"};
  config.mcpServer = {true, 13201, "0123456789abcdef"};
  config.theme = Theme::Dark;
  config.darkPalette = DarkPalette::TokyoTechno;
  config.language = Language::ZhCN;
  config.typography = {FontSize::Larger, LineWidth::Narrow, LineHeight::Loose};
  config.pdf.paper = PaperSize::A4;
  config.paragraphFocus = true;
  config.outlineSound = false;
  const SettingsSummary summary = summarize_settings(config);
  EXPECT_EQ(summary.at("backup"), "on");
  EXPECT_EQ(summary.at("imageUpload"), "custom");
  EXPECT_EQ(summary.at("mcpServer"), "on");
  EXPECT_EQ(summary.at("theme"), "dark");
  EXPECT_EQ(summary.at("darkPalette"), "tokyo-techno");
  EXPECT_EQ(summary.at("language"), "zh-CN");
  EXPECT_EQ(summary.at("fontSize"), "larger");
  EXPECT_EQ(summary.at("lineWidth"), "narrow");
  EXPECT_EQ(summary.at("lineHeight"), "loose");
  EXPECT_EQ(summary.at("pdfPaper"), "a4");
  EXPECT_EQ(summary.at("paragraphFocus"), "on");
  EXPECT_EQ(summary.at("outlineSound"), "off");
  EXPECT_EQ(summary.size(), 16u);
  const std::string text = usage_report_text(UsageReport{{}, "2023-11-13", summary}, "0.17.0");
  for (std::string_view secret : {"Backups", "secret", "0123456789abcdef", "13201"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

TEST(UsageReportText, AgentAccessIsTheLevelOfTheSavedVault) {
  struct Case {
    std::optional<std::string> vault;
    std::map<std::string, CliAccess> levels;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {{"/v", CliAccess::Full}}, "none"},
      {"/v", {}, "readOnly"},
      {"/v", {{"/v/", CliAccess::Full}}, "readOnly"},  // looked up by the exact text
      {"/v", {{"/v", CliAccess::Full}}, "full"},
      {"/v", {{"/v", CliAccess::Off}}, "off"},
  };
  for (const Case& c : cases) {
    AppConfig config = default_app_config();
    config.vaultPath = c.vault;
    config.cliAccess = c.levels;
    EXPECT_EQ(summarize_settings(config).at("agentAccess"), c.expected) << c.vault.value_or("<none>");
  }
}

// --- A pass over the usage folder ---------------------------------------------------------------

class UsagePass : public ::testing::Test {
 protected:
  fs::path app_folder() const { return dir_.path() / "app.tamsel"; }
  fs::path day_file(std::string_view name) const { return app_folder() / "usage" / name; }
  void write_day(std::string_view name, std::string_view content) { test::write_file(day_file(name), content); }
  bool exists(std::string_view name) const { return fs::exists(day_file(name)); }

  // One pass with a sender that records each report and answers `accept`.
  void pass(bool accept = true, platform::Env env = test::env_of({})) {
    report_usage_days(app_folder(), env, summarize_settings(default_app_config()), kToday,
                      [&](const UsageReport& report) {
                        sent_.push_back(report);
                        return accept;
                      });
  }

  test::TempDir dir_;
  std::vector<UsageReport> sent_;
};

TEST_F(UsagePass, ADaysFilesAreMergedIntoOneReportAndRemovedAfterItIsAccepted) {
  write_day("2023-11-13.aaaaaaaaaaaa.json", R"({"app_open":2,"tool:read_note":1})");
  write_day("2023-11-13.bbbbbbbbbbbb.json", R"({"app_open":3,"Bad Name":4,"../notes/secret.md":5})");
  write_day("2023-11-13.cccccccccccc.json", "not json");  // adds nothing, goes with its day
  pass();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].day, "2023-11-13");
  EXPECT_EQ(sent_[0].counts, (std::map<std::string, std::uint64_t>{{"app_open", 5}, {"tool:read_note", 1}}));
  EXPECT_EQ(sent_[0].settings, summarize_settings(default_app_config()));
  EXPECT_TRUE(test::files_under(app_folder() / "usage").empty());
}

TEST_F(UsagePass, ARefusedReportKeepsItsFilesForTheNextPass) {
  write_day("2023-11-13.aaaaaaaaaaaa.json", R"({"app_open":2})");
  write_day("2023-11-12.aaaaaaaaaaaa.json", R"({"app_open":1})");
  pass(false);
  EXPECT_EQ(sent_.size(), 2u);  // one day's failure does not stop the others
  EXPECT_TRUE(exists("2023-11-13.aaaaaaaaaaaa.json"));
  EXPECT_TRUE(exists("2023-11-12.aaaaaaaaaaaa.json"));
  pass(true);
  EXPECT_EQ(sent_.size(), 4u);
  EXPECT_FALSE(exists("2023-11-13.aaaaaaaaaaaa.json"));
}

TEST_F(UsagePass, WhatIsSentRemovedUnsentOrLeftAlone) {
  write_day("2023-10-31.aaaaaaaaaaaa.json", R"({"app_open":1})");  // 14 days old: sent
  write_day("2023-10-30.aaaaaaaaaaaa.json", R"({"app_open":1})");  // 15 days old: removed
  write_day("2023-11-10.aaaaaaaaaaaa.json", "{}");                 // no counts: removed
  write_day("2023-11-09.aaaaaaaaaaaa.json", "[1,");                // unreadable alone: removed
  write_day("2023-11-14.aaaaaaaaaaaa.json", R"({"app_open":1})");  // today: stays
  write_day("2023-11-20.aaaaaaaaaaaa.json", R"({"app_open":1})");  // later: stays
  for (std::string_view other : {"notes.json", "2023-13-01.aaaaaaaaaaaa.json", "2023-1-01.x.json", "2023-11"}) {
    write_day(other, R"({"app_open":1})");
  }
  fs::create_directories(day_file("2023-11-01.folder"));
  pass();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].day, "2023-10-31");
  std::vector<std::string> left;
  for (const auto& [name, content] : test::files_under(app_folder() / "usage")) left.push_back(name);
  EXPECT_EQ(left, (std::vector<std::string>{"2023-1-01.x.json", "2023-11", "2023-11-14.aaaaaaaaaaaa.json",
                                            "2023-11-20.aaaaaaaaaaaa.json", "2023-13-01.aaaaaaaaaaaa.json",
                                            "notes.json"}));
  EXPECT_TRUE(fs::is_directory(day_file("2023-11-01.folder")));
}

TEST_F(UsagePass, SwitchedOffEveryDayFileGoesAndNothingIsSent) {
  struct Case {
    std::string_view name;
    std::optional<std::string> config;
    platform::Env env;
  };
  const std::vector<Case> cases = {
      {"usageStats false", R"({"usageStats":false})", test::env_of({})},
      {"DO_NOT_TRACK", std::nullopt, test::env_of({{"DO_NOT_TRACK", "1"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(app_folder());
    if (c.config) test::write_file(app_folder() / "config.json", *c.config);
    write_day("2023-11-13.aaaaaaaaaaaa.json", R"({"app_open":1})");
    write_day("2023-11-14.aaaaaaaaaaaa.json", R"({"app_open":1})");
    write_day("2023-11-20.aaaaaaaaaaaa.json", R"({"app_open":1})");
    write_day("keep.json", "{}");
    pass(true, c.env);
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(test::files_under(app_folder() / "usage").size(), 1u);
    EXPECT_TRUE(exists("keep.json"));
  }
}

// --- The request ------------------------------------------------------------------------------

TEST(UsagePost, OnePostOfTheReportToUsageWithOnlyTheJsonContentType) {
  LoopbackEndpoint endpoint(204);
  const std::string body = R"({"counts":{"app_open":1},"day":"2023-11-13"})";
  EXPECT_TRUE(post_usage_report(endpoint.url(), body, loopback_options()));
  const auto seen = endpoint.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/usage");
  EXPECT_EQ(seen[0].body, body);
  std::vector<std::string> names;
  for (const auto& [name, value] : seen[0].headers) {
    names.push_back(name);
    if (name == "Content-Type") {
      EXPECT_EQ(value, "application/json");
    }
  }
  // What curl itself must send (Host, the length); nothing that identifies the user.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Content-Type", "Content-Length"}));
}

TEST(UsagePost, OnlyA2xxStatusIsSuccess) {
  LoopbackEndpoint endpoint;
  for (const auto& [status, accepted] : std::vector<std::pair<unsigned, bool>>{
           {200, true}, {204, true}, {299, true}, {301, false}, {404, false}, {500, false}}) {
    endpoint.set_status(status);
    EXPECT_EQ(post_usage_report(endpoint.url() + "/", "{}", loopback_options()), accepted) << status;
  }
}

TEST(UsagePost, ATimeOutOrAnUnreachableServerIsFailure) {
  {
    LoopbackEndpoint silent(200, /*hang=*/true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(post_usage_report(silent.url(), "{}", loopback_options(300ms)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  std::string closed;
  {
    LoopbackEndpoint gone;
    closed = gone.url();
  }
  EXPECT_FALSE(post_usage_report(closed, "{}", loopback_options()));
}

TEST(UsagePost, OnlyHttpsLeavesTheMachine) {
  LoopbackEndpoint endpoint;
  EXPECT_FALSE(post_usage_report(endpoint.url(), "{}"));  // plain http without the test switch
  EXPECT_FALSE(post_usage_report("", "{}", loopback_options()));
  EXPECT_FALSE(post_usage_report("https://", "{}", loopback_options()));
  EXPECT_FALSE(post_usage_report("http://127.0.0.1.example.com", "{}", loopback_options()));
  EXPECT_FALSE(post_usage_report("ftp://127.0.0.1", "{}", loopback_options()));
  EXPECT_TRUE(endpoint.seen().empty());
  // An https endpoint gets a TLS request: the plain loopback server cannot answer it.
  EXPECT_FALSE(post_usage_report("https" + endpoint.url().substr(4), "{}", loopback_options(2s)));
}

// --- The report thread of the desktop application ----------------------------------------------

class UsageReporterTest : public ::testing::Test {
 protected:
  UsageReporterTest()
      : env_(test::env_of({{"APPDATA", dir_.path().string()}})),
        clock_(kNow),
        settings_(env_, clock_, diagnostics_),
        usage_(env_, clock_),
        services_{clock_, env_, settings_, usage_},
        context_(shell::build_generated_context(shell::embedded_assets())),
        shell_(context_),
        app_(shell_, states_, services_) {}

  fs::path usage_dir() const { return dir_.path() / "app.tamsel" / "usage"; }
  UsageReporter::Options options(std::string endpoint) const {
    return {std::move(endpoint), "0.17.0", {1ms, 1h}, loopback_options()};
  }
  // Waits for the reporter's first pass.
  static bool first_pass_done(const UsageReporter& reporter) {
    for (int i = 0; i < 500 && reporter.passes() == 0; ++i) std::this_thread::sleep_for(10ms);
    return reporter.passes() > 0;
  }

  test::TempDir dir_;
  platform::Env env_;
  platform::FixedClock clock_;
  std::ostringstream diagnostics_;
  SettingsStore settings_;
  UsageCounter usage_;
  AppServices services_;
  shell::ApplicationContext context_;
  shell::HeadlessShell shell_;
  ManagedStates states_;
  AppHandle app_;
};

TEST_F(UsageReporterTest, TheStartIsCountedAndYesterdayIsReportedThenRemoved) {
  LoopbackEndpoint endpoint(500);
  ASSERT_TRUE(settings_.set_vault_path("/home/u/Private Vault"));
  test::write_file(usage_dir() / "2023-11-13.aaaaaaaaaaaa.json", R"({"cli:read":2})");
  {
    auto reporter = record_app_open(app_, options(endpoint.url()));
    ASSERT_TRUE(first_pass_done(*reporter));
  }
  // Refused: the file stays, with exactly the report that was sent.
  ASSERT_EQ(endpoint.seen().size(), 1u);
  AppConfig config = default_app_config();
  config.vaultPath = "/home/u/Private Vault";
  EXPECT_EQ(endpoint.seen()[0].body,
            usage_report_text(UsageReport{{{"cli:read", 2}}, "2023-11-13", summarize_settings(config)}, "0.17.0"));
  EXPECT_EQ(endpoint.seen()[0].body.find("Private"), std::string::npos);
  EXPECT_TRUE(fs::exists(usage_dir() / "2023-11-13.aaaaaaaaaaaa.json"));

  endpoint.set_status(200);
  {
    auto reporter = record_app_open(app_, options(endpoint.url()));
    ASSERT_TRUE(first_pass_done(*reporter));
  }
  EXPECT_FALSE(fs::exists(usage_dir() / "2023-11-13.aaaaaaaaaaaa.json"));
  // Today's file, counting the two starts, is not touched.
  usage_.flush();
  const auto left = test::files_under(usage_dir());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.begin()->first.starts_with(std::string(kToday)));
  EXPECT_EQ(left.begin()->second, R"({"app_open":2})");
}

TEST_F(UsageReporterTest, WithoutAnEndpointNothingIsSentAndTheDayWaits) {
  test::write_file(usage_dir() / "2023-11-13.aaaaaaaaaaaa.json", R"({"cli:read":2})");
  auto reporter = record_app_open(app_, options(""));
  ASSERT_TRUE(first_pass_done(*reporter));
  EXPECT_TRUE(fs::exists(usage_dir() / "2023-11-13.aaaaaaaaaaaa.json"));
}

TEST_F(UsageReporterTest, EndingTheReporterAbandonsARequestInFlight) {
  LoopbackEndpoint silent(200, /*hang=*/true);
  test::write_file(usage_dir() / "2023-11-13.aaaaaaaaaaaa.json", R"({"cli:read":2})");
  const auto start = std::chrono::steady_clock::now();
  {
    auto reporter = record_app_open(app_, options(silent.url()));
    ASSERT_TRUE(silent.wait_for(1, 5s));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);  // not the whole time-out
  EXPECT_TRUE(fs::exists(usage_dir() / "2023-11-13.aaaaaaaaaaaa.json"));
}

}  // namespace
}  // namespace tamsel::usage
