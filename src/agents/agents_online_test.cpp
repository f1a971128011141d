#include "agents/agents_online.h"

#include <gtest/gtest.h>

#include "user_folder/sessions.h"
#include "test_util.h"

namespace tamsel::cli {
namespace {
namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// A per-user folder with two live sessions of /v (one not yet introduced), one of another
// vault and a dead one; pids below 100 are gone.
class AgentsOnlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    put(101, "/v", "Claude Code", 3);
    put(102, "/v", "", 1);
    put(103, "/v", "Bot", 2);
    put(104, "/w", "elsewhere", 1);
    put(7, "/v", "dead", 1);
  }
  void put(std::uint32_t pid, std::string vault, std::string client, std::uint64_t started) const {
    test::write_file(sessions_folder(app()) / (std::to_string(pid) + ".json"),
                     serialize_session(Session{pid, std::move(vault), std::move(client), started}));
  }
  fs::path app() const { return dir_.path() / "app.tamsel"; }
  static bool running(std::uint32_t pid) { return pid >= 100; }

  Result<Names> online(const std::optional<std::string>& vault, const HttpClientRegistry* http,
                       std::int64_t now = 10'000'000) const {
    platform::FixedClock clock(now);
    return agents_online(vault, Result<fs::path>(app()), http, clock, running);
  }

 private:
  test::TempDir dir_;
};

TEST_F(AgentsOnlineTest, SessionsAndHttpClientsTogether) {
  HttpClientRegistry http;
  http.record_client("bot", 9'999'000);
  http.record_client("Claude Code", 9'999'000);  // also a session: listed once
  http.record_client("  ", 9'999'000);           // nothing left after normalising
  EXPECT_EQ(online("/v", &http), (Names{"Bot", "Claude-Code", "bot"}));
  EXPECT_FALSE(fs::exists(sessions_folder(app()) / "7.json")) << "the listing prunes dead sessions";
}

TEST_F(AgentsOnlineTest, EachSourceAlone) {
  HttpClientRegistry http;
  http.record_client("web-agent", 9'999'000);
  EXPECT_EQ(online(std::nullopt, &http), (Names{"web-agent"})) << "no vaultPath: HTTP names only";
  EXPECT_EQ(online("/v", nullptr), (Names{"Bot", "Claude-Code"})) << "no server: session names only";
  EXPECT_EQ(online("/w", nullptr), (Names{"elsewhere"}));
  EXPECT_EQ(online("/none", nullptr), Names{});
}

TEST_F(AgentsOnlineTest, HttpClientsCountForFifteenMinutes) {
  HttpClientRegistry http;
  http.record_client("edge", 1'000'000);
  http.record_client("stale", 999'999);
  EXPECT_EQ(online(std::nullopt, &http, 1'900'000), (Names{"edge"}));
  EXPECT_EQ(online(std::nullopt, &http, 500), (Names{"edge", "stale"})) << "a clock before 15 minutes reads from 0";
}

TEST_F(AgentsOnlineTest, AResolverFailureFailsTheCommand) {
  platform::FixedClock clock(1);
  auto names = agents_online("/v", Result<fs::path>(fail(AppError::other("unknown path"))), nullptr, clock, running);
  ASSERT_FALSE(names);
  EXPECT_EQ(names.error(), AppError::other("unknown path"));
}

}  // namespace
}  // namespace tamsel::cli
