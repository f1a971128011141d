/*
 * Runs the record filters against a real folder tree, because whether a rel is refused depends on
 * where links on disk lead. The fixture puts a vault and an outside folder side by side under one
 * temporary folder and joins them by a link. The tests write the rels by hand, filter the lists in
 * place and compare what is left.
 */
#include "vault_store/vault_filters.h"

#include <gtest/gtest.h>

#include <vector>

#include "records/vault_records.h"
#include "test_util.h"

namespace tamsel {
namespace {

// A vault whose notes folder holds a link to a folder outside it.
class VaultFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(dir_.path() / "vault/notes/in/a.md", "");
    // b.md does exist behind the link, so its refusal comes from where it lies and not from a
    // missing file.
    test::write_file(dir_.path() / "outside/b.md", "");
    std::filesystem::create_directory_symlink(dir_.path() / "outside", dir_.path() / "vault/notes/out");
  }
  std::filesystem::path root() const { return dir_.path() / "vault"; }
  test::TempDir dir_;
};

TEST_F(VaultFiltersTest, RecordsReachedThroughLinksOutAreDropped) {
  // The kept record stands between two refused ones, so after filtering the former index 1 must be
  // found at index 0.
  std::vector<Issue> issues(3);
  issues[0].rel = "out/b.md";
  issues[1].rel = "in/a.md";
  issues[2].rel = "../x.md";
  retain_issues_inside_vault(root(), issues);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].rel, "in/a.md");

  std::vector<TaskItem> tasks{{"in/a.md", "", 0, ""}, {"out/b.md", "", 0, ""}};
  retain_tasks_inside_vault(root(), tasks);
  EXPECT_EQ(tasks.size(), 1u);
  std::vector<SearchHit> hits{{"out/b.md"}, {"in/a.md"}};
  retain_search_hits_inside_vault(root(), hits);
  EXPECT_EQ(hits.size(), 1u);
  // Here the rel names the link itself, not something beneath it.
  std::vector<ProjectSummary> projects{{"out", "out"}, {"in", "in"}};
  retain_projects_inside_vault(root(), projects);
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].rel, "in");
  std::vector<Backlink> backlinks{{"out/b.md"}};
  retain_backlinks_inside_vault(root(), backlinks);
  EXPECT_TRUE(backlinks.empty());
}

TEST_F(VaultFiltersTest, TreeNodesAreFilteredAtEveryDepth) {
  test::write_file(dir_.path() / "vault/notes/in/deep/c.md", "");
  // This link sits below two folders that are kept, in and in/deep, so its node goes only if the
  // filter descends into kept folders.
  std::filesystem::create_directory_symlink(dir_.path() / "outside", dir_.path() / "vault/notes/in/deep/away");
  auto folder = [](std::string rel, std::vector<TreeNode> children) {
    return TreeNode{rel, rel, NodeKind::Folder, std::move(children), 0};
  };
  auto note = [](std::string rel) { return TreeNode{rel, rel, NodeKind::Note, std::nullopt, 0}; };
  std::vector<TreeNode> tree{
      folder("in", {folder("in/deep", {note("in/deep/c.md"), folder("in/deep/away", {note("in/deep/away/b.md")})}),
                    note("in/a.md")}),
      folder("out", {note("out/b.md")}),
  };
  retain_nodes_inside_vault(root(), tree);
  const std::vector<TreeNode> expected{
      folder("in", {folder("in/deep", {note("in/deep/c.md")}), note("in/a.md")}),
  };
  EXPECT_EQ(tree, expected);

  // A kept folder whose every child is refused stays, with an empty list.
  std::vector<TreeNode> only_links{folder("in/deep", {folder("in/deep/away", {})})};
  retain_nodes_inside_vault(root(), only_links);
  ASSERT_EQ(only_links.size(), 1u);
  // Children must still hold a vector: nullopt, which the note helper above uses, would not
  // compare equal to an empty one.
  EXPECT_EQ(only_links[0].children, std::vector<TreeNode>{});
}

}  // namespace
}  // namespace tamsel
