#include "records/vault_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tamsel {
namespace {

TEST(VaultRecordsCompact, EachRecordInDeclaredOrder) {
  struct Case {
    std::string text;
    std::string_view expected;
  };
  const Case cases[] = {
      {json::to_compact(TreeNode{"Plan", "Plan.md", NodeKind::Note, std::nullopt, 5}),
       R"({"name":"Plan","rel":"Plan.md","kind":"note","modifiedMs":5})"},
      {json::to_compact(TreeNode{"Empty", "Empty", NodeKind::Folder, std::vector<TreeNode>{}, -5}),
       R"({"name":"Empty","rel":"Empty","kind":"folder","children":[],"modifiedMs":-5})"},
      {json::to_compact(MoveResult{"B/A.md", {{"A.md", "B/A.md"}}, {"C.md"}}),
       R"({"next":"B/A.md","rewrites":[{"from":"A.md","to":"B/A.md"}],"files":["C.md"]})"},
      {json::to_compact(MoveResult{"A.md", {}, {}}), R"({"next":"A.md","rewrites":[],"files":[]})"},
      {json::to_compact(HistoryEntry{1700000000000, 12, std::nullopt}), R"({"timestamp":1700000000000,"size":12})"},
      {json::to_compact(NoteHead{"a.md", "# A"}), R"({"rel":"a.md","text":"# A"})"},
      {json::to_compact(UnusedAsset{"x.png", 10}), R"({"name":"x.png","size":10})"},
      {json::to_compact(AgentWrite{"a.md", "claude", 7}), R"({"rel":"a.md","agent":"claude","at":7})"},
      {json::to_compact(TaskChange{"a.md", std::nullopt, std::nullopt}),
       R"({"rel":"a.md","before":null,"after":null})"},
      {json::to_compact(TaskChange{"a.md", "x", ""}), R"({"rel":"a.md","before":"x","after":""})"},
      {json::to_compact(RichText{"<p>a</p>", "a"}), R"({"html":"<p>a</p>","plain":"a"})"},
      {json::to_compact(ImageData{"data:image/png;base64,AA==", "png"}),
       R"({"data":"data:image/png;base64,AA==","extension":"png"})"},
      {json::to_compact(McpActivity{"claude-code", std::numeric_limits<std::uint64_t>::max(), 2}),
       R"({"lastClient":"claude-code","lastSeenMs":18446744073709551615,"sessions":2})"},
      {json::to_compact(ImportSource{SourceKind::IaWriter, "Writer", "/home/u/Writer", 3}),
       R"({"kind":"iaWriter","name":"Writer","path":"/home/u/Writer","notes":3})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(VaultRecordsCompact, PrintJobMargins) {
  const auto job = [](std::optional<double> margin) { return json::to_compact(PrintJob{3, "# A", "/v", margin}); };
  EXPECT_EQ(job(std::nullopt), R"({"id":3,"markdown":"# A","vaultRoot":"/v","pageMarginMm":null})");
  EXPECT_EQ(job(10.0), R"({"id":3,"markdown":"# A","vaultRoot":"/v","pageMarginMm":10.0})");
  EXPECT_EQ(job(12.7), R"({"id":3,"markdown":"# A","vaultRoot":"/v","pageMarginMm":12.7})");
  EXPECT_EQ(job(std::nan("")), R"({"id":3,"markdown":"# A","vaultRoot":"/v","pageMarginMm":null})");
  EXPECT_EQ(job(std::numeric_limits<double>::infinity()),
            R"({"id":3,"markdown":"# A","vaultRoot":"/v","pageMarginMm":null})");
}

TEST(VaultRecordsCompact, OpenLinkVariantsWriteTheirKindFirst) {
  EXPECT_EQ(json::to_compact(OpenLink{OpenLink::Kind::Search, "", std::nullopt, "plan", ""}),
            R"({"kind":"search","query":"plan"})");
  EXPECT_EQ(json::to_compact(OpenLink{OpenLink::Kind::Note, "a.md", std::nullopt, "", ""}),
            R"({"kind":"note","rel":"a.md","text":null})");
  EXPECT_EQ(json::to_compact(OpenLink{OpenLink::Kind::Note, "a.md", "Goal", "", ""}),
            R"({"kind":"note","rel":"a.md","text":"Goal"})");
  EXPECT_EQ(json::to_compact(OpenLink{OpenLink::Kind::Folder, "Ideas", std::nullopt, "", ""}),
            R"({"kind":"folder","rel":"Ideas"})");
  EXPECT_EQ(json::to_compact(OpenLink{OpenLink::Kind::Invalid, "", std::nullopt, "", "no note"}),
            R"({"kind":"invalid","reason":"no note"})");
}

TEST(VaultRecordsCompact, StringEscapes) {
  EXPECT_EQ(json::to_compact(NoteHead{"a.md", "\t\n\"\\\x1f\xc3\xa9"}),
            "{\"rel\":\"a.md\",\"text\":\"\\t\\n\\\"\\\\\\u001f\xc3\xa9\"}");
}

TEST(VaultRecordsValue, MembersInNameOrder) {
  const TreeNode folder{"Ideas", "Ideas", NodeKind::Folder,
                        std::vector<TreeNode>{{"Plan", "Ideas/Plan.md", NodeKind::Note, std::nullopt, 7}}, 5};
  EXPECT_EQ(json::value_to_compact(json::to_value(folder)),
            R"({"children":[{"kind":"note","modifiedMs":7,"name":"Plan","rel":"Ideas/Plan.md"}],)"
            R"("kind":"folder","modifiedMs":5,"name":"Ideas","rel":"Ideas"})");
  EXPECT_EQ(json::value_to_compact(json::to_value(MoveResult{"b.md", {{"a.md", "b.md"}}, {}})),
            R"({"files":[],"next":"b.md","rewrites":[{"from":"a.md","to":"b.md"}]})");
  EXPECT_EQ(json::value_to_compact(app_error_to_value(AppError::not_found("Plan.md"))),
            R"({"kind":"not_found","message":"not found: Plan.md"})");
  EXPECT_EQ(json::value_to_compact(app_error_to_value(AppError::no_vault())),
            R"({"kind":"no_vault","message":"no vault is open"})");
}

}  // namespace
}  // namespace tamsel
