#include "vault_setup/agent_guide.h"

#include "platform/file_io.h"
#include "platform/fs.h"
#include "vault_setup/guide_resources.h"

namespace tamsel::agent_guide {

namespace {

constexpr std::string_view kAgentsGuideResource = "agent_guide/AGENTS.md";
constexpr std::string_view kClaudePointerResource = "agent_guide/CLAUDE.md";

// An entry is left alone when its own metadata can be read: a link is not followed, so a
// dangling link never leads the write to a file outside the vault folder.
Result<void> write_when_missing(const std::filesystem::path& path, std::string_view text) {
  if (platform::entry_exists_no_follow(path)) return {};
  return platform::write_file_atomic(path, text);
}

}  // namespace

std::string_view agents_guide_text() { return guide::resource(kAgentsGuideResource); }
std::string_view claude_pointer_text() { return guide::resource(kClaudePointerResource); }

Result<void> write_agent_guide(const std::filesystem::path& vault) {
  if (auto r = write_when_missing(vault / "AGENTS.md", agents_guide_text()); !r) return r;
  return write_when_missing(vault / "CLAUDE.md", claude_pointer_text());
}

}  // namespace tamsel::agent_guide
