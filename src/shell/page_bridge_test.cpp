#include "shell/page_bridge.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "records/json_text.h"

namespace tamsel::shell {
namespace {

// The script calls the bridge with two JSON strings: the id and the answer's text, whatever
// that text holds (quotes, reverse solidi, line feeds, line separators, non-ASCII).
TEST(PageBridge, AnAnswerByScriptCarriesTheIdAndTheTextAsStrings) {
  const std::string text = R"({"nodes":[{"rel":"a \"b\"\\c\n.md","title":"é)" "\u2028" R"(x</script>"}],"edges":[]})";
  const std::string script = answer_delivery_script("17", text);
  const std::string head = "window.__TAMSEL_SHELL__ && window.__TAMSEL_SHELL__.__answer(";
  ASSERT_TRUE(script.starts_with(head));
  ASSERT_TRUE(script.ends_with(");"));
  const std::string arguments = script.substr(head.size(), script.size() - head.size() - 2);
  const auto value = json::parse_text_to_value("[" + arguments + "]");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, nlohmann::json::array({"17", text}));
}

TEST(PageBridge, TheBridgeKnowsHowAnswersByScriptAreMarked) {
  const std::string bridge = page_bridge_script("main", false);
  EXPECT_NE(bridge.find(std::string(kAnswerByScriptType)), std::string::npos);
  EXPECT_NE(bridge.find("__answer(id, text)"), std::string::npos);
  EXPECT_EQ(bridge.find("__BY_SCRIPT__"), std::string::npos);
  EXPECT_NE(bridge.find("paintsOnProcessor: false,"), std::string::npos);
  EXPECT_NE(page_bridge_script("main", false, true).find("paintsOnProcessor: true,"), std::string::npos);
}

}  // namespace
}  // namespace tamsel::shell
