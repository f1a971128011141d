#include "agents/http_clients.h"

#include <gtest/gtest.h>

namespace tamsel::cli {
namespace {

TEST(AgentsOnlineHttpClientsTest, KnownNamesStayFreshOnceTheTableIsFull) {
  HttpClientRegistry registry;
  for (int i = 0; i < 64; ++i) registry.record_client("c" + std::to_string(100 + i), 1);
  registry.record_client("newcomer", 5);
  registry.record_client("c100", 5);
  registry.record_client("", 5);
  EXPECT_EQ(registry.recent_http_clients(5), (std::vector<std::string>{"c100"}));
  EXPECT_EQ(registry.recent_http_clients(0).size(), 64u);
}

TEST(AgentsOnlineHttpClientsTest, SinceIsInclusive) {
  HttpClientRegistry registry;
  registry.record_client("b", 10);
  registry.record_client("a", 20);
  registry.record_client("b", 30);
  EXPECT_EQ(registry.recent_http_clients(20), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(registry.recent_http_clients(21), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(registry.recent_http_clients(31).empty());
}

}  // namespace
}  // namespace tamsel::cli
