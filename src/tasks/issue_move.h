// Moving an issue, with the lines indented under it, next to another issue of the same
// note; and removing the notes written under an issue.
//
// Both address issues as the other edits do (rel, line and the task text the caller saw),
// refuse with InvalidInput when a check fails, and then write nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "platform/clock.h"
#include "vault_store/notes.h"

namespace tamsel {

// Moves the issue on `line` and its block to just before the target issue's line, or with
// `after` just after the target's block. Both must be at the same indentation ("tasks are
// nested differently"); a move onto itself is refused ("cannot move a task into itself"); a
// move that changes no order writes nothing.
Result<void> move_issue_block(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                              std::string_view expected, std::uint64_t target_line,
                              std::string_view expected_target, bool after, const vault_store::WriteOrigin& origin,
                              const platform::Clock& clock);

// Removes the lines of the issue's block that are not task lines; nested tasks keep their
// lines and their own notes. Gives the number of lines removed (0: nothing written).
// Written without a distinct snapshot.
Result<std::uint64_t> strip_issue_notes(const std::filesystem::path& root, std::string_view rel,
                                        std::uint64_t line, std::string_view expected,
                                        const platform::Clock& clock);

}  // namespace tamsel
