/*
 * Pins the exact JSON of the analysis records, since readers depend on member names, order and
 * nulls. Compact texts are compared whole, which fixes the declared order; JSON values are checked
 * through member_names or dump, which show the sorted order. Records are mostly built by
 * positional braces, so reordering a struct's members changes what these tests feed in, while
 * reordering its field list changes what they get back.
 */
#include "records/analysis_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "records/vault_records.h"

namespace tamsel {
namespace {

// The member names of a JSON value's object, in the order it is written out.
std::vector<std::string> member_names(const nlohmann::json& value) {
  // The default nlohmann object keeps its keys sorted, so the result is in name order however the
  // members were inserted. The value must be an object, as key() throws on iterators over other
  // kinds.
  std::vector<std::string> names;
  for (auto it = value.begin(); it != value.end(); ++it) names.push_back(it.key());
  return names;
}

TEST(AnalysisRecordsTest, BareIssueWritesEveryMemberWithNulls) {
  Issue issue;
  issue.rel = "Work/Plan.md";
  issue.line = 3;
  issue.text = "Ship it";
  issue.title = "Ship it";
  EXPECT_EQ(issues_to_json({issue}),
            R"([{"rel":"Work/Plan.md","line":3,"text":"Ship it","title":"Ship it","status":"todo",)"
            R"("priority":null,"due":null,"tags":[],"agent":null,"doneBy":null,"created":null,)"
            R"("closed":null,"notes":[],"depth":0}])");
  // The braces make an empty vector, not a vector holding one default issue.
  EXPECT_EQ(issues_to_json({}), "[]");

  const nlohmann::json value = issue_to_json_value(issue);
  EXPECT_EQ(member_names(value),
            (std::vector<std::string>{"agent", "closed", "created", "depth", "doneBy", "due", "line", "notes",
                                      "priority", "rel", "status", "tags", "text", "title"}));
  // operator[] on a const value requires the key to exist, so this relies on priority being
  // written as null and not left out.
  EXPECT_TRUE(value["priority"].is_null());
  EXPECT_EQ(value["tags"], nlohmann::json::array());
}

TEST(AnalysisRecordsTest, FullIssueWritesEnumerationStrings) {
  Issue issue;
  issue.rel = "a.md";
  issue.status = IssueStatus::Canceled;
  issue.priority = Priority::Medium;
  issue.due = "2024-06-01";
  // The repeated tag is deliberate input: the list is written as it stands, without removing
  // duplicates.
  issue.tags = {"docs", "docs"};
  issue.agent = "build-bot";
  issue.notes = {"decided"};
  issue.depth = 2;
  const nlohmann::json value = issue_to_json_value(issue);
  EXPECT_EQ(value["status"], "canceled");
  EXPECT_EQ(value["priority"], "medium");
  EXPECT_EQ(value["due"], "2024-06-01");
  // Two plain strings in braces make an array. An extra pair of braces would make nlohmann read
  // them as one name and value, giving an object.
  EXPECT_EQ(value["tags"], (nlohmann::json{"docs", "docs"}));
  EXPECT_EQ(value["depth"], 2);
  EXPECT_EQ(issue_status_to_value(IssueStatus::Doing), "doing");
  EXPECT_EQ(priority_to_value(Priority::Urgent), "urgent");
  // The compact text holds the same values in declared order.
  EXPECT_NE(issues_to_json({issue}).find(R"("status":"canceled","priority":"medium","due":"2024-06-01")"),
            std::string::npos);
}

// Default records are enough here because only the names are compared. Where one name begins
// another, the shorter sorts first: "line" before "lines", "title" before "titleMatch".
TEST(AnalysisRecordsTest, ValueMemberOrders) {
  EXPECT_EQ(member_names(project_summary_to_value({})),
            (std::vector<std::string>{"canceled", "doing", "done", "name", "rel", "todo"}));
  EXPECT_EQ(member_names(search_hit_to_value({})),
            (std::vector<std::string>{"rel", "snippet", "term", "title", "titleMatch"}));
  EXPECT_EQ(member_names(backlink_to_value({})), (std::vector<std::string>{"count", "rel", "snippets", "title"}));
  EXPECT_EQ(member_names(task_item_to_value({})), (std::vector<std::string>{"line", "rel", "text", "title"}));
  EXPECT_EQ(member_names(outline_heading_to_value({})),
            (std::vector<std::string>{"level", "line", "lines", "title"}));
}

TEST(AnalysisRecordsTest, CompactTexts) {
  EXPECT_EQ(serialize_project_summary({"Work", "Work", 1, 2, 3, 4}),
            R"({"rel":"Work","name":"Work","todo":1,"doing":2,"done":3,"canceled":4})");
  EXPECT_EQ(serialize_backlink({"a.md", "A", {"x [[B]]"}, 2}),
            R"({"rel":"a.md","title":"A","snippets":["x [[B]]"],"count":2})");
  EXPECT_EQ(serialize_tag_count({"docs", 5}), R"({"tag":"docs","count":5})");
  // The inner braces build one MentionLine {4, "see B"}; the last 1 is the count, which is stored
  // separately and not derived from the list.
  EXPECT_EQ(serialize_unlinked_mention({"a.md", "A", {{4, "see B"}}, 1}),
            R"({"rel":"a.md","title":"A","lines":[{"line":4,"text":"see B"}],"count":1})");
  EXPECT_EQ(serialize_mention_line({7, "x"}), R"({"line":7,"text":"x"})");
  EXPECT_EQ(link_graph_to_json({{{"a.md", "A"}}, {{"a.md", "b.md"}}}),
            R"({"nodes":[{"rel":"a.md","title":"A"}],"edges":[{"from":"a.md","to":"b.md"}]})");
  // The level is a std::uint8_t and must come out as the number 2, not as a character.
  EXPECT_EQ(outline_heading_to_value({2, "Plan", 4, 7}).dump(), R"({"level":2,"line":4,"lines":7,"title":"Plan"})");
}

TEST(AnalysisRecordsTest, SaveOutcomeVariants) {
  EXPECT_EQ(save_outcome_to_json({}), R"({"kind":"saved"})");
  EXPECT_EQ(save_outcome_to_json({SaveOutcome::Kind::Kept, "", std::nullopt}), R"({"kind":"kept","by":null})");
  // The input holds a real line break, while the raw string expects a backslash and an n, so this
  // also checks escaping.
  EXPECT_EQ(save_outcome_to_json({SaveOutcome::Kind::Merged, "a\nb", "bot"}),
            R"({"kind":"merged","text":"a\nb","by":"bot"})");
  // An empty text is still written for Merged; the kind decides whether the member appears, not
  // its content.
  EXPECT_EQ(save_outcome_to_json({SaveOutcome::Kind::Merged, "", std::nullopt}),
            R"({"kind":"merged","text":"","by":null})");
}

TEST(AnalysisRecordsTest, ContextAndVaultSearchAnswers) {
  EXPECT_EQ(issue_context_to_json({1, 4, 2, std::nullopt, "a\nb", "0123456789ab"}),
            R"({"start":1,"end":4,"line":2,"heading":null,"text":"a\nb","rev":"0123456789ab"})");
  EXPECT_EQ(vault_search_result_to_json({}), R"({"notes":[],"totalLines":0,"totalNotes":0})");
  // One line is listed and 2 more are counted as not shown, which agrees with the total of 3 lines
  // in 1 note. The totals are given by hand; writing doesn't compute them.
  VaultSearchResult result{{{"a.md", "A", true, {{3, {{"x ", false}, {"hit", true}}, "x hit"}}, 2}}, 3, 1};
  EXPECT_EQ(vault_search_result_to_json(result),
            R"({"notes":[{"rel":"a.md","title":"A","titleMatch":true,"lines":[{"line":3,"parts":)"
            R"([{"text":"x ","hit":false},{"text":"hit","hit":true}],"reveal":"x hit"}],"more":2}],)"
            R"("totalLines":3,"totalNotes":1})");
}

// Takes both ends of the rank's range, 0 and 255, with all else equal. The records themselves
// compare unequal, since operator== includes rank, yet their text and value must match.
TEST(AnalysisRecordsTest, SearchHitNeverCarriesItsRank) {
  const SearchHit best{"a.md", "A", "s", true, "a", 0};
  SearchHit worst = best;
  worst.rank = 255;
  EXPECT_EQ(search_hits_to_json({best}), search_hits_to_json({worst}));
  EXPECT_EQ(search_hits_to_json({best}), R"([{"rel":"a.md","title":"A","snippet":"s","titleMatch":true,"term":"a"}])");
  EXPECT_EQ(search_hit_to_value(best), search_hit_to_value(worst));
}

}  // namespace
}  // namespace tamsel
