/*
 * Builds a home folder, configuration files and note folders in a temporary directory and checks
 * which of them the search offers, in what order and with what counts. The environment is passed
 * in through env_of, so the settings of the user who runs the tests play no part. The large test
 * gives nearly every candidate its own reason to be kept or left out, then alters the files and
 * searches again. The last test covers the decoding of graph names alone.
 */
#include "documents/import/import_sources.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_util.h"

namespace tamsel::documents {
namespace {

namespace fs = std::filesystem;

class ImportSources : public ::testing::Test {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path xdg() const { return dir_.path() / "xdg"; }
  fs::path vault() const { return dir_.path() / "vault"; }
  fs::path folder(const std::string& name) const { return dir_.path() / name; }
  // The extra "other" member shows that the reader looks for "vaults" and ignores its neighbours.
  static void write_config(const fs::path& file, const nlohmann::json& vaults) {
    test::write_file(file, nlohmann::json{{"vaults", vaults}, {"other", 1}}.dump());
  }
  // The inverse of logseq_graph_path: "/a/b" gives "logseq_local_++a++b.transit". It works for
  // paths that hold no "++" themselves.
  static std::string graph_entry(const fs::path& path) {
    std::string name = path.string();
    std::string out;
    for (const char c : name) out += c == '/' ? std::string("++") : std::string(1, c);
    return "logseq_local_" + out + ".transit";
  }

  test::TempDir dir_;
};

TEST_F(ImportSources, NothingFoundIsAnEmptyList) {
  fs::create_directories(home());
  EXPECT_TRUE(discover_external_vaults(vault(), test::env_of({{"HOME", home().string()}})).empty());
  EXPECT_TRUE(discover_external_vaults(vault(), test::env_of({})).empty());
}

TEST_F(ImportSources, ObsidianVaultsThenLogseqGraphsEachOnce) {
  test::write_file(vault() / "notes" / "v.md", "v");
  test::write_file(folder("A") / "x.md", "");
  test::write_file(folder("A") / ".hidden" / "y.md", "");
  test::write_file(folder("A") / "sub" / "z.MARKDOWN", "");
  test::write_file(folder("A") / "node_modules" / "n.md", "");
  test::write_file(folder("A") / "pic.png", "");
  // Following this link would add b.md to the count of A, which must stay at three: x.md,
  // z.MARKDOWN and n.md.
  fs::create_symlink(folder("B"), folder("A") / "link");
  test::write_file(folder("B") / "b.md", "");
  test::write_file(folder("C") / "c.md", "");
  test::write_file(folder("D") / "pages" / "d.md", "");
  test::write_file(folder("E") / "e.md", "");
  test::write_file(folder("images") / "pic.png", "");
  // The keys are written with "b" first, but "a" is read first, so B comes before A in the result.
  // "c" leads back to A through ".." and is a duplicate; "d", "e" and "f" are the vault, a folder
  // in it and the folder that holds it; "g" does not exist, "h" has no notes, and "i" and "j" give
  // no path.
  write_config(xdg() / "obsidian" / "obsidian.json",
               {{"b", {{"path", folder("A").string()}, {"open", true}}},
                {"a", {{"path", folder("B").string() + "/"}}},
                {"c", {{"path", (folder("C") / ".." / "A").string()}}},
                {"d", {{"path", vault().string()}}},
                {"e", {{"path", (vault() / "notes").string()}}},
                {"f", {{"path", dir_.path().string()}}},
                {"g", {{"path", folder("gone").string()}}},
                {"h", {{"path", folder("images").string()}}},
                {"i", "not a vault"},
                {"j", {{"path", 5}}}});
  // Not read while XDG_CONFIG_HOME names another folder.
  write_config(home() / ".config" / "obsidian" / "obsidian.json", {{"x", {{"path", folder("E").string()}}}});
  write_config(home() / ".var" / "app" / "md.obsidian.Obsidian" / "config" / "obsidian" / "obsidian.json",
               {{"x", {{"path", folder("C").string()}}}});
  write_config(home() / "snap" / "obsidian" / "current" / ".config" / "obsidian" / "obsidian.json",
               {{"x", {{"path", folder("A").string()}}}});
  const fs::path graphs = home() / ".logseq" / "graphs";
  // D is new, A is already listed as an Obsidian vault and keeps that kind, and "..." is an
  // ordinary name of a folder that does not exist, so only D is added.
  for (const fs::path& graph : {folder("D"), folder("A"), folder("C") / "..." }) {
    test::write_file(graphs / graph_entry(graph), "");
  }
  // Decodes to an empty path, which must not end up in the list.
  test::write_file(graphs / "logseq_local_.transit", "");
  test::write_file(graphs / "logseq_local_x.json", "");

  const std::vector<ImportSource> found = discover_external_vaults(
      vault(), test::env_of({{"HOME", home().string()}, {"XDG_CONFIG_HOME", xdg().string()}}));
  const std::vector<ImportSource> expected{
      {SourceKind::Obsidian, "B", folder("B").string(), 1},
      {SourceKind::Obsidian, "A", folder("A").string(), 3},
      {SourceKind::Obsidian, "C", folder("C").string(), 1},
      {SourceKind::Logseq, "D", folder("D").string(), 1},
  };
  EXPECT_EQ(found, expected);

  // Without XDG_CONFIG_HOME (or with a relative one) the folder under ~/.config is read; a
  // file that is not JSON adds nothing.
  test::write_file(home() / ".var" / "app" / "md.obsidian.Obsidian" / "config" / "obsidian" / "obsidian.json", "{");
  // With the graphs gone, D drops out and the lists below hold Obsidian vaults only.
  fs::remove_all(graphs);
  for (const auto& env : {test::env_of({{"HOME", home().string()}}),
                          test::env_of({{"HOME", home().string()}, {"XDG_CONFIG_HOME", "rel"}})}) {
    const std::vector<ImportSource> plain = discover_external_vaults(vault(), env);
    // E now comes from ~/.config and A from the Snap folder; C is missing because the file that
    // named it no longer parses.
    EXPECT_EQ(plain, (std::vector<ImportSource>{{SourceKind::Obsidian, "E", folder("E").string(), 1},
                                                {SourceKind::Obsidian, "A", folder("A").string(), 3}}));
  }
}

TEST(LogseqGraphPath, EntryNames) {
  EXPECT_EQ(logseq_graph_path("logseq_local_++Users++me++Notes.transit"), fs::path("/Users/me/Notes"));
  // An empty path, not nullopt: the name has the right form, and dropping the empty folder is left
  // to count_external_notes.
  EXPECT_EQ(logseq_graph_path("logseq_local_.transit"), fs::path(""));
  EXPECT_EQ(logseq_graph_path("logseq_local_x.json"), std::nullopt);
  // The underscore that ends the prefix is missing, so this is no graph entry.
  EXPECT_EQ(logseq_graph_path("logseq_local.transit"), std::nullopt);
  EXPECT_EQ(logseq_graph_path("other.transit"), std::nullopt);
}

}  // namespace
}  // namespace tamsel::documents
