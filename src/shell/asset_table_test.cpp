/*
 * Compares the embedded table with the front-end build's folder on disk and checks the policy text
 * made from its hashes. The file test runs both ways, from disk to table by content and from table
 * to disk by path, so a missing, changed or left-over file fails it.
 */
#include "shell/asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "shell/app_config.h"

namespace tamsel::shell {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as they are, which the byte comparison needs.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(EmbeddedAssets, HoldEveryFileOfTheFrontEndBuildByteForByte) {
  const AssetTable& table = embedded_assets();
  const fs::path source = TAMSEL_ASSET_DIR;
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    // Rebuilds the table's key: the path relative to the build folder, with forward slashes and a
    // leading "/".
    const std::string path = "/" + fs::relative(entry.path(), source).generic_string();
    on_disk.insert(path);
    const auto bytes = table.get(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    EXPECT_EQ(*bytes, read_file(entry.path())) << path;
  }
  std::set<std::string> embedded;
  for (const AssetEntry& e : table.entries()) embedded.insert(std::string(e.path));
  // Catches an embedded path with no file on disk, which the loop above cannot notice.
  EXPECT_EQ(embedded, on_disk);
  EXPECT_TRUE(on_disk.contains("/index.html"));
}

TEST(EmbeddedAssets, FindOnlyExactPaths) {
  const AssetTable& table = embedded_assets();
  // Near misses of a real key: letter case, a trailing slash, no leading slash, a folder, the
  // empty path, a shortened name and an added newline.
  for (const char* path : {"/Index.html", "/index.html/", "index.html", "/assets/", "", "/index.htm", "/index.html\n"}) {
    EXPECT_FALSE(table.get(path).has_value()) << path;
  }
}

TEST(EmbeddedAssets, HashEveryScriptForThePolicy) {
  const AssetTable& table = embedded_assets();
  std::size_t scripts = 0;
  for (const AssetEntry& e : table.entries()) {
    if (e.path.ends_with(".js")) ++scripts;
  }
  const std::vector<ScriptHash> hashes = table.script_hashes("/index.html");
  // Equality means one hash for each .js file and none for inline code in index.html.
  EXPECT_EQ(hashes.size(), scripts);
  for (const ScriptHash& h : hashes) {
    EXPECT_EQ(h.kind, HashKind::Script);
    // 8 characters for the quote and "sha256-", 44 for the base64 of a 32-byte digest, which ends
    // in a single "=", and 1 for the closing quote make 53.
    EXPECT_EQ(h.text.size(), 53u);
    EXPECT_TRUE(h.text.starts_with("'sha256-") && h.text.ends_with("='"));
  }
}

TEST(PagePolicy, CompletesScriptAndStyleSources) {
  const std::vector<ScriptHash> hashes = {{HashKind::Script, "'sha256-a'"}, {HashKind::Script, "'sha256-b'"}};
  EXPECT_EQ(page_policy(kContentSecurityPolicy, hashes),
            std::string(kContentSecurityPolicy) + "; script-src 'self' 'sha256-a' 'sha256-b'");
  // A script-src already present gains 'self' in front of its own sources, and a missing style-src
  // is added even with no hashes.
  EXPECT_EQ(page_policy("default-src 'self'; script-src 'unsafe-eval'", {}),
            "default-src 'self'; script-src 'self' 'unsafe-eval'; style-src 'self'");
  // The length pins the policy text, so an edit that changes it has to update this number.
  EXPECT_EQ(kContentSecurityPolicy.size(), 160u);
  EXPECT_EQ(kContentSecurityPolicy.find("https:"), std::string_view::npos);
}

}  // namespace
}  // namespace tamsel::shell
