/*
 * Edits one issue of a note for the page. Each command first reads the issue's address through
 * read_address, then its own arguments, and only then looks for the open vault, so a bad argument
 * is reported before the lack of a vault. The search for the issue, the change and the writing
 * belong to the functions called under tasks and vault_store, which also get the clock.
 */
#include "commands/issue_commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "records/enums.h"
#include "tasks/issue_move.h"
#include "tasks/issues.h"
#include "vault_store/notes.h"

namespace tamsel::commands {

namespace {

// An issue as the page names it: the note, the line and the text last listed there.
struct IssueAddress {
  std::string rel;
  // Counted from zero: the first line of a note is 0.
  std::uint64_t line = 0;
  std::string text;
};

// Stops at the first argument that cannot be read and passes its error on, so the callers need a
// single check. The order rel, line, text decides which error is seen when several are bad.
Arg<IssueAddress> read_address(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return std::unexpected(rel.error());
  auto line = call.usize("line");
  if (!line) return std::unexpected(line.error());
  auto text = call.arg<std::string>("text");
  if (!text) return std::unexpected(text.error());
  return IssueAddress{std::move(*rel), *line, std::move(*text)};
}

// The page's edits: the replaced text goes to history under the rolling rule, and no agent
// write is logged.
constexpr vault_store::WriteOrigin kPageWrite{};

}  // namespace

Reply set_issue_status(const Call& call) {
  auto issue = read_address(call);
  if (!issue) return reply_refusal(issue.error());
  auto status = call.arg<IssueStatus>("status");
  if (!status) return reply_refusal(status.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // The clock supplies the time of the stamp that a finished or canceled issue gets.
  return reply(update_issue_status(*root, issue->rel, issue->line, issue->text, *status, kPageWrite,
                                   call.app().services().clock));
}

Reply set_issue_priority(const Call& call) {
  auto issue = read_address(call);
  if (!issue) return reply_refusal(issue.error());
  // There are two layers here: the outer one holds a failure to read the argument, the inner one
  // the priority. A null or an absent argument reads as an empty inner value, which clears the
  // priority.
  auto priority = call.arg<std::optional<Priority>>("priority");
  if (!priority) return reply_refusal(priority.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(update_issue_priority(*root, issue->rel, issue->line, issue->text, *priority, kPageWrite,
                                     call.app().services().clock));
}

Reply replace_issue_text(const Call& call) {
  auto issue = read_address(call);
  if (!issue) return reply_refusal(issue.error());
  auto new_text = call.arg<std::string>("newText");
  if (!new_text) return reply_refusal(new_text.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // Takes no origin, unlike the calls for status and priority.
  return reply(update_issue_text(*root, issue->rel, issue->line, issue->text, *new_text, call.app().services().clock));
}

Reply move_issue(const Call& call) {
  auto issue = read_address(call);
  if (!issue) return reply_refusal(issue.error());
  // The target is named like the issue itself, by line and text, so a target that has changed
  // since is noticed too.
  auto target_line = call.usize("targetLine");
  if (!target_line) return reply_refusal(target_line.error());
  auto target_text = call.arg<std::string>("targetText");
  if (!target_text) return reply_refusal(target_text.error());
  // True puts the issue behind the target's whole block, false just before the target.
  auto after = call.arg<bool>("after");
  if (!after) return reply_refusal(after.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(move_issue_block(*root, issue->rel, issue->line, issue->text, *target_line, *target_text, *after,
                                kPageWrite, call.app().services().clock));
}

Reply remove_issue_notes(const Call& call) {
  auto issue = read_address(call);
  if (!issue) return reply_refusal(issue.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // The answer is the number of lines removed, 0 when there was nothing to remove.
  return reply(strip_issue_notes(*root, issue->rel, issue->line, issue->text, call.app().services().clock));
}

}  // namespace tamsel::commands
