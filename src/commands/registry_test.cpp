/*
 * Compares the command table with the page's manifest, name by name. manifest_keys() turns the
 * JSON into the same comma-separated key text the table uses, so one string comparison covers both
 * the keys and their order.
 */
#include "commands/registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace tamsel::commands {
namespace {

// The page's manifest: command name → its argument keys, comma separated, in reading order.
std::map<std::string, std::string> manifest_keys() {
  std::ifstream in(std::string(TAMSEL_WEB_API_DIR) + "/commands.json");
  std::stringstream text;
  text << in.rdbuf();
  // A file that could not be opened gives empty text, on which parse throws, so a wrong path fails
  // the test.
  const nlohmann::json manifest = nlohmann::json::parse(text.str());
  std::map<std::string, std::string> out;
  for (const nlohmann::json& entry : manifest.at("commands")) {
    std::string keys;
    for (const nlohmann::json& arg : entry.at("args")) {
      if (!keys.empty()) keys += ',';
      keys += arg.at("key").get<std::string>();
    }
    // On a duplicate, emplace keeps the first entry and `at` points to it, so the message can
    // still name it.
    const auto [at, added] = out.emplace(entry.at("command").get<std::string>(), keys);
    EXPECT_TRUE(added) << "the manifest names " << at->first << " twice";
  }
  return out;
}

TEST(Registry, EveryCommandReadsTheKeysThePageSendsInTheirOrder) {
  const std::map<std::string, std::string> manifest = manifest_keys();
  ASSERT_FALSE(manifest.empty());
  std::set<std::string_view> registered;
  for (const CommandEntry& entry : command_registry()) {
    EXPECT_TRUE(registered.insert(entry.name).second) << entry.name << " is registered twice";
    const auto it = manifest.find(std::string(entry.name));
    if (it == manifest.end()) {
      ADD_FAILURE() << entry.name << " is registered but the page does not know it";
      continue;
    }
    EXPECT_EQ(entry.keys, it->second) << entry.name;
  }
  // Commands known only to the page are printed and do not fail the test.
  std::string missing;
  std::size_t count = 0;
  for (const auto& [name, keys] : manifest) {
    if (registered.contains(name)) continue;
    missing += " " + name;
    ++count;
  }
  std::cout << "commands of the page not registered yet (" << count << "):" << missing << '\n';
}

}  // namespace
}  // namespace tamsel::commands
