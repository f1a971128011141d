/*
 * Compares the embedded resources with the Markdown files of the source tree in both directions,
 * then checks that the guide notes and agent texts hand out those same bytes. The files are read
 * at run time through TAMSEL_SOURCE_DIR, so an edited text that was not embedded again shows up as
 * a difference.
 */
#include "vault_setup/guide_resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "test_util.h"
#include "vault_setup/agent_guide.h"
#include "vault_setup/guide.h"

namespace tamsel::guide {
namespace {

namespace fs = std::filesystem;

// The *.md files under the source tree's resources/ with their bytes, by their path
// relative to it.
std::map<std::string, std::string> resource_files() {
  const char* source = std::getenv("TAMSEL_SOURCE_DIR");
  if (source == nullptr || *source == '\0') {
    // A fatal assertion needs a void function, so the failure is only recorded here; the empty map
    // then stops the calling test at its ASSERT_FALSE.
    ADD_FAILURE() << "TAMSEL_SOURCE_DIR is not set (ctest sets it to the source tree)";
    return {};
  }
  std::map<std::string, std::string> files = test::files_under(fs::path(source) / "resources");
  std::erase_if(files, [](const auto& file) { return !file.first.ends_with(".md"); });
  return files;
}

TEST(GuideResources, EveryFileIsEmbeddedByteForByteAndNothingElse) {
  const std::map<std::string, std::string> files = resource_files();
  ASSERT_FALSE(files.empty());
  std::map<std::string, std::string> embedded;
  // emplace keeps the first entry of a repeated name, so a duplicate leaves the map smaller than
  // the span.
  for (const Resource& r : resources()) embedded.emplace(r.name, r.bytes);
  EXPECT_EQ(embedded.size(), resources().size()) << "a name is embedded twice";
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(embedded.contains(name));
    EXPECT_EQ(embedded.at(name), bytes);
    // The lookup is a binary search, so resources out of name order can fail here although the map
    // above contains them.
    EXPECT_EQ(resource(name), bytes);  // the lookup finds each one
  }
  for (const auto& [name, bytes] : embedded) EXPECT_TRUE(files.contains(name)) << name << " has no file";
  EXPECT_EQ(resource("guide/en/Missing.md"), "");
  EXPECT_EQ(resource(""), "");
}

TEST(GuideResources, GuideNotesAndAgentGuideAreTheFiles) {
  const std::map<std::string, std::string> files = resource_files();
  ASSERT_FALSE(files.empty());
  for (bool chinese : {false, true}) {
    const std::string folder = chinese ? "guide/zh-CN/" : "guide/en/";
    for (const GuideNote& note : guide_notes(chinese)) {
      const std::string name = folder + std::string(note.rel);
      SCOPED_TRACE(name);
      ASSERT_TRUE(files.contains(name));
      EXPECT_FALSE(note.text.empty());
      EXPECT_EQ(note.text, files.at(name));
    }
  }
  ASSERT_TRUE(files.contains("agent_guide/AGENTS.md"));
  EXPECT_EQ(agent_guide::agents_guide_text(), files.at("agent_guide/AGENTS.md"));
  EXPECT_EQ(agent_guide::claude_pointer_text(), "@AGENTS.md\n");
}

}  // namespace
}  // namespace tamsel::guide
