#include "links/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "test_util.h"
#include "base/unicode.h"
#include "records/orderings.h"
#include "vault_store/note_scan.h"
#include "vault_store/notes.h"

namespace tamsel {
namespace {

std::vector<std::string> link_keys(std::string_view text) {
  std::vector<std::string> keys;
  graph_link_stems(text, [&](std::string_view stem) { keys.push_back(unicode::to_lower(stem)); });
  return keys;
}

using Keys = std::vector<std::string>;

TEST(GraphLinkKeys, MarkdownFirstThenWikiLineByLine) {
  const struct {
    std::string_view text;
    Keys keys;
  } cases[] = {
      {"[[B]] [x](A.md)\n[[C]]", {"a", "b", "c"}},
      {"[[Projects/Plan#Goals]] [[ Plan.MD | alias ]]", {"projects/plan", "plan"}},
      {"[x](Projects/Plan.md#goals) [y](./projects/plan) [z](../Plan.md)", {"projects/plan", "projects/plan", "../plan"}},
      {"[[#Goals]] [x](#goals) [[ #x]] [[]]", {}},
      {"[[Plan #Goals]]", {"plan "}},  // cut at '#', not trimmed again
      {"[[My%20Plan]] [x](My%20Plan.md)", {"my plan", "my%20plan"}},
      {"[x](https://a.example/Plan.md) [y](mailto:a@b.c)", {}},
      {"[[a\nb]] [[c]]", {"c"}},  // a wiki link ends in its line
      {"```\n[[Code]]\n```", {"code"}},
      {"[[a [[b#x]] [[c#y]]", {"a [[b", "b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(link_keys(c.text), c.keys) << c.text;
}

TEST(GraphLinkStems, KeptStemsSharingAnEndAreOneCopy) {
  const std::string text = "[[a [[b#x]] [x](c.md) [[[[[[d]]\n";
  LinkStems kept;
  graph_link_stems(text, [&](std::string_view stem) {
    const bool in_text = stem.data() >= text.data() && stem.data() + stem.size() <= text.data() + text.size();
    kept.add(stem, in_text);
  });
  kept.done();
  std::vector<std::string> stems;
  std::vector<const char*> ends;
  kept.for_each([&](std::string_view stem) {
    stems.emplace_back(stem);
    ends.push_back(stem.data() + stem.size());
  });
  EXPECT_EQ(stems, (std::vector<std::string>{"c", "a [[b", "b", "[[[[d", "[[d", "d"}));
  // "b" is the end of "a [[b", and the openings before "d" all end where the first does.
  EXPECT_EQ(ends[2], ends[1]);
  EXPECT_EQ(ends[3], ends[4]);
  EXPECT_EQ(ends[3], ends[5]);
  EXPECT_NE(ends[0], ends[1]);
}

class GraphVault : public ::testing::Test {
 protected:
  void note(const std::string& rel, std::string_view text) { test::write_file(dir.path() / "notes" / rel, text); }
  LinkGraph graph() {
    Result<LinkGraph> built = build_link_graph(dir.path());
    EXPECT_TRUE(built.has_value());
    return built ? *built : LinkGraph{};
  }
  // The `to` of each edge from `from`, in edge order.
  std::vector<std::string> targets(const LinkGraph& g, std::string_view from) {
    std::vector<std::string> out;
    for (const GraphEdge& e : g.edges) {
      if (e.from == from) out.push_back(e.to);
    }
    return out;
  }
  test::TempDir dir;
};

TEST_F(GraphVault, CommandAnswerIsTheGraphsJson) {
  // Names that JSON must escape, non-ASCII, a note without links and an empty vault's lists.
  EXPECT_EQ(*link_graph_json(dir.path()), R"({"nodes":[],"edges":[]})");
  note("Quote \"q\".md", "[[Back\\slash]] [[Ünïcode]]");
  note("Back\\slash.md", "[[Quote \"q\"]] [x](Quote%20%22q%22.md) [[Tab\tname]]");
  note("Ünïcode.md", "");
  note("Tab\tname.md", "[[ünïcode]]");
  note("Lone.md", "");
  const Result<LinkGraph> built = build_link_graph(dir.path());
  ASSERT_TRUE(built.has_value());
  ASSERT_GE(built->edges.size(), 2u);  // edges between escaped names, too
  const Result<std::string> answer = link_graph_json(dir.path());
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, link_graph_to_json(*built));
}

TEST_F(GraphVault, ResolvesByKeyThenByAUniqueName) {
  note("Plan.md", "");
  note("Projects/Plan.md", "");
  note("Archive/Plan.md", "");
  note("Only/Unique.md", "");
  note("A.md",
       "[[Plan]] [[Projects/Plan#Goals]] [[Other/Unique]] [x](Other/Unique.md) [y](../Unique.md)\n"
       "[[Archive/Plan]] [[Missing]] [[A]] [x](A.md) [[Plan|again]]\n");
  const LinkGraph g = graph();
  // In each line its Markdown links come before its wiki links.
  EXPECT_EQ(targets(g, "A.md"),
            (std::vector<std::string>{"Only/Unique.md", "Plan.md", "Projects/Plan.md", "Archive/Plan.md"}));

  // Without Plan.md, [[Plan]] names two notes and resolves to nothing.
  std::filesystem::remove(dir.path() / "notes" / "Plan.md");
  EXPECT_EQ(targets(graph(), "A.md"), (std::vector<std::string>{"Only/Unique.md", "Projects/Plan.md", "Archive/Plan.md"}));
}

TEST_F(GraphVault, NodesInByteOrderAndOneEdgePerPair) {
  note("a.md", "[[B]] [[B]]\n[x](B.md)\n[[a]]");
  note("B.md", "[[a]] [[Nowhere]]\n```\n[[c]]\n```\n");
  note("c.md", "");
  note("Lonely.md", "");
  note("Bad.md", "[[c]] \xff");
  note(".hidden/h.md", "[[c]]");
  const LinkGraph g = graph();
  EXPECT_EQ(g.nodes, (std::vector<GraphNode>{{"B.md", "B"}, {"Bad.md", "Bad"}, {"Lonely.md", "Lonely"}, {"a.md", "a"}, {"c.md", "c"}}));
  EXPECT_EQ(g.edges, (std::vector<GraphEdge>{{"B.md", "a.md"}, {"B.md", "c.md"}, {"a.md", "B.md"}}));
}

TEST_F(GraphVault, SameKeyLastRelWinsAndASharedNameResolvesToNothing) {
  note("x/Note.md", "");
  note("X/note.md", "");  // the same key x/note; "x/Note.md" comes last in byte order
  note("Link.md", "[[X/NOTE]] [[y/note]]");
  const LinkGraph g = graph();
  // The name note is held by two notes, so [[y/note]] resolves to nothing.
  EXPECT_EQ(targets(g, "Link.md"), (std::vector<std::string>{"x/Note.md"}));
}

TEST_F(GraphVault, ManyNotesGiveWhatReadingOneByOneGives) {
  constexpr int kNotes = 120;
  for (int i = 0; i < kNotes; ++i) {
    std::string text;
    for (int l = 0; l < 4; ++l) text += "[[n" + std::to_string((i * 7 + l * 13) % kNotes) + "]] ";
    text += "[x](d" + std::to_string(i % 5) + "/n" + std::to_string((i + 1) % kNotes) + ".md)\n";
    note("d" + std::to_string(i % 5) + "/n" + std::to_string(i) + ".md", text);
  }
  // The edges as the one-note-at-a-time procedure makes them: notes by rel, links in order.
  std::vector<std::string> sorted;
  for (const vault_store::NoteFile& note : vault_store::list_notes(dir.path())) sorted.push_back(note.rel);
  std::stable_sort(sorted.begin(), sorted.end(), records::text_less);
  GraphIndex index;
  graph_key_index(index, sorted);
  LinkGraph expected{graph_nodes(sorted), {}};
  for (std::size_t from = 0; from < sorted.size(); ++from) {
    std::vector<std::size_t> made;
    graph_link_stems(*vault_store::vault_read_note(dir.path(), sorted[from]), [&](std::string_view stem) {
      const std::size_t to = graph_resolve(index, stem);
      if (to == SIZE_MAX || to == from || std::find(made.begin(), made.end(), to) != made.end()) return;
      made.push_back(to);
      expected.edges.push_back({sorted[from], sorted[to]});
    });
  }
  ASSERT_GT(vault_store::scan_threads(kNotes), 1u);
  ASSERT_GT(expected.edges.size(), static_cast<std::size_t>(kNotes));
  for (int run = 0; run < 3; ++run) EXPECT_EQ(graph(), expected);
}

// Growth with the line's length: bench/long_lines_bench.cpp.
TEST_F(GraphVault, LongLinesOfOpeningsSharingFarEnds) {
  const std::size_t size = 100'000;
  note("Projects/Plan.md", "");
  // Many openings sharing one far end, with and without a folder before the name.
  note("Open.md", std::string(size, '[') + "Plan]]\n" + std::string(size, '[') + "x/Plan#h]]\n" +
                      std::string(size, '[') + "x]]\n");
  std::string spaced;
  for (std::size_t i = 0; i < size / 4; ++i) spaced += "[[ #";
  note("Spaced.md", spaced + "Plan" + std::string(size, ' ') + "]]");
  const LinkGraph g = graph();
  EXPECT_EQ(targets(g, "Open.md"), (std::vector<std::string>{"Projects/Plan.md"}));
  EXPECT_TRUE(targets(g, "Spaced.md").empty());
}

}  // namespace
}  // namespace tamsel
