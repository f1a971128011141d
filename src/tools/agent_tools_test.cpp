/*
 * Runs note requests against a vault in a temporary folder and compares the answer, or the exact
 * error message, with the expected one. The cases settle which refusal wins when several could
 * apply, what a listing looks like, and how a vault's access level limits the actions.
 */
#include "tools/agent_tools.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace tamsel::agent_tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class NotesOperations : public ::testing::Test {
 protected:
  NotesOperations() { fs::create_directories(root / "notes"); }
  // Turns success and failure alike into text, so a table of cases can hold a single expected
  // string for either outcome.
  std::string run(PermissionMode mode, std::string action, json args, std::string resource = "notes") {
    auto r = run_notes_action(root, clock, vault_store::WriteOrigin{}, mode, NotesRequest{std::move(resource), std::move(action), std::move(args)});
    return r ? tamsel::json::value_to_compact(*r) : r.error().message();
  }

  // The root below is built from this member, so it has to stay declared first.
  test::TempDir dir;
  fs::path root = dir.path() / "V";
  platform::FixedClock clock{1'760'000'000'000};
};

TEST_F(NotesOperations, RefusalsComeBeforeAnyArgumentIsRead) {
  const auto RO = PermissionMode::ReadOnly;
  const auto RW = PermissionMode::ReadWrite;
  struct Case {
    PermissionMode mode;
    std::string action;
    json args;
    std::string resource;
    std::string message;
  };
  // No notes exist here, so each message must come from a check made before the store is asked for
  // one. Empty arguments with a blocked action show that the gate comes before "is required"; with
  // ReadWrite, "create" gets past the gate and then misses its title. The case with a good path
  // and a bad directory shows that both are checked, even for an action that does not use a
  // directory.
  const std::vector<Case> cases = {
      {RO, "read", json::object(), "files", "invalid input: unknown resource"},
      {RO, "Read", json::object(), "notes", "invalid input: unknown notes action: Read"},
      {RO, "create", json::object(), "notes", "invalid input: create is blocked in the selected permission mode"},
      {RO, "update", json::object(), "notes", "invalid input: update is blocked in the selected permission mode"},
      {RO, "createFolder", json::object(), "notes",
       "invalid input: createFolder is blocked in the selected permission mode"},
      {RW, "rename", json::object(), "notes", "invalid input: rename is blocked in the selected permission mode"},
      {RW, "move", json::object(), "notes", "invalid input: move is blocked in the selected permission mode"},
      {RW, "delete", json::object(), "notes", "invalid input: delete is blocked in the selected permission mode"},
      {RW, "create", json::object(), "notes", "invalid input: title is required"},
      {RO, "read", {{"path", "../a.md"}}, "notes", "invalid path: ../a.md"},
      {RO, "read", {{"path", "a.md"}, {"directory", "../x"}}, "notes", "invalid path: ../x"},
      {RO, "read", {{"path", 3}}, "notes", "invalid input: path is required"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.mode, c.action, c.args, c.resource), c.message) << c.action;
}

TEST_F(NotesOperations, ListAnswersTheWholeTree) {
  test::write_file(root / "notes" / "f" / "a.md", "");
  // The empty braces make a null JSON value, not an object, and listing works with it because it
  // needs no arguments.
  const json tree = *run_notes_action(root, clock, vault_store::WriteOrigin{}, PermissionMode::ReadOnly, NotesRequest{"notes", "list", {}});
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["rel"], "f");
  EXPECT_EQ(tree[0]["children"][0]["rel"], "f/a.md");
}

TEST_F(NotesOperations, CallNotesActionMapsTheAccessToTheMode) {
  test::write_file(root / "notes" / "a.md", "x");
  auto call = [&](CliAccess access, std::string_view action, json args) {
    auto r = call_notes_action(root, clock, vault_store::WriteOrigin{}, access, action, std::move(args));
    return r ? std::string("ok") : r.error().message();
  };
  // Off blocks even reading, which every other level allows.
  EXPECT_EQ(call(CliAccess::Off, "read", {{"path", "a.md"}}),
            "invalid input: read is blocked in the selected permission mode");
  EXPECT_EQ(call(CliAccess::ReadOnly, "read", {{"path", "a.md"}}), "ok");
  EXPECT_EQ(call(CliAccess::ReadOnly, "create", {{"title", "b"}}),
            "invalid input: create is blocked in the selected permission mode");
  EXPECT_EQ(call(CliAccess::ReadWrite, "create", {{"title", "b"}}), "ok");
  // The preceding call has just created b.md, so the note exists and only the gate stands in the
  // way: moving needs Full.
  EXPECT_EQ(call(CliAccess::ReadWrite, "move", {{"path", "b.md"}}),
            "invalid input: move is blocked in the selected permission mode");
}

}  // namespace
}  // namespace tamsel::agent_tools
