// The three-way merge against `git merge-file` on generated triples of texts: both must
// agree on whether a triple merges cleanly and, when it does, on the merged text.
//
// The generator stays inside the class of inputs on which both follow the same rules:
//   - Every line is unique: base lines, and the fresh lines the edits bring in, occur once
//     in all three texts (an edit shared by both sides brings the same fresh line to each).
//     With repeated lines the longest common subsequence is ambiguous; the table walk here
//     and git's diff (Myers with hunks slid over equal lines) may then pick different
//     alignments of equal length, and two hunks that one alignment keeps apart touch in the
//     other, so both can merge cleanly into different texts. With unique lines the common
//     lines, and so the hunks, are the same for any shortest diff.
//   - Every text ends in a line break. git counts a final line without one as a different
//     line from the same line with one; here the line break ends a line and leaves an empty
//     last line, so adding or removing it is a change of its own.
// On that class both treat hunks that overlap or touch (adjacent lines, insertions at the
// same place) as a conflict unless both sides changed the region the same way.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "diff/merge3.h"
#include "test_util.h"

extern char** environ;

namespace tamsel {
namespace {
namespace fs = std::filesystem;

struct GitMerge {
  int exit_code = -1;  // 0: clean; otherwise the number of conflicts (or an error)
  std::string text;
};

// Runs `git merge-file -p own base disk` on files in `dir`; none when git cannot be run.
std::optional<GitMerge> git_merge_file(const fs::path& dir, const std::string& base, const std::string& own,
                                       const std::string& disk) {
  const fs::path base_path = dir / "base";
  const fs::path own_path = dir / "own";
  const fs::path disk_path = dir / "disk";
  test::write_file(base_path, base);
  test::write_file(own_path, own);
  test::write_file(disk_path, disk);

  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  // No user or system configuration may change git's behaviour.
  std::vector<std::string> env_text{"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("GIT_")) env_text.emplace_back(entry);
  }
  std::vector<char*> env;
  for (std::string& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);

  std::vector<std::string> args_text{"git", "merge-file", "-p", "-q", own_path.string(), base_path.string(),
                                     disk_path.string()};
  std::vector<char*> args;
  for (std::string& arg : args_text) args.push_back(arg.data());
  args.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "git", &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  GitMerge result;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got > 0) {
      result.text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  result.exit_code = WEXITSTATUS(status);
  if (result.exit_code == 127) return std::nullopt;  // git is not installed
  return result;
}

// Deterministic xorshift so that every run sees the same triples.
class Gen : public test::XorShift {
 public:
  using XorShift::XorShift;

  struct Edit {
    enum class Kind { Insert, Replace, Delete } kind;
    std::size_t at;  // base line
    std::vector<std::string> lines;
  };

  // A few edits at random base lines, each bringing in fresh lines named with `tag`.
  std::vector<Edit> edits(std::size_t base_size, std::string_view tag, std::uint64_t most) {
    std::vector<Edit> out;
    const std::uint64_t count = next() % (most + 1);
    for (std::uint64_t e = 0; e < count; ++e) {
      Edit edit{static_cast<Edit::Kind>(next() % 3), next() % (base_size + 1), {}};
      if (edit.kind != Edit::Kind::Insert && edit.at == base_size) edit.kind = Edit::Kind::Insert;
      if (edit.kind != Edit::Kind::Delete) {
        const std::uint64_t n = 1 + next() % 2;
        for (std::uint64_t k = 0; k < n; ++k) edit.lines.push_back(std::string(tag) + std::to_string(fresh_++));
      }
      out.push_back(std::move(edit));
    }
    return out;
  }

  // The base's lines with the edits applied (the first edit of a line wins; insertions go
  // before the base line).
  static std::string apply(std::size_t base_size, const std::vector<Edit>& a, const std::vector<Edit>& b) {
    std::string out;
    for (std::size_t line = 0; line <= base_size; ++line) {
      bool replaced = false;
      for (const std::vector<Edit>* edits : {&a, &b}) {
        for (const Edit& edit : *edits) {
          if (edit.at != line) continue;
          if (edit.kind == Edit::Kind::Insert) {
            for (const std::string& l : edit.lines) out += l + "\n";
          } else if (!replaced) {
            replaced = true;
            for (const std::string& l : edit.lines) out += l + "\n";
          }
        }
      }
      if (line < base_size && !replaced) out += "b" + std::to_string(line) + "\n";
    }
    return out;
  }

 private:
  std::uint64_t state_;
  std::uint64_t fresh_ = 0;
};

TEST(Merge3Git, AgreesWithGitMergeFile) {
  test::TempDir dir;
  Gen gen(0x5851f42d4c957f2dULL);
  int clean = 0;
  int conflicts = 0;
  for (int round = 0; round < 400; ++round) {
    const std::size_t base_size = 1 + gen.next() % 24;
    const auto shared = gen.edits(base_size, "s", 1);
    const auto own_edits = gen.edits(base_size, "o", 3);
    const auto disk_edits = gen.edits(base_size, "d", 3);
    const std::string base = Gen::apply(base_size, {}, {});
    const std::string own = Gen::apply(base_size, shared, own_edits);
    const std::string disk = Gen::apply(base_size, shared, disk_edits);

    const std::optional<GitMerge> git = git_merge_file(dir.path(), base, own, disk);
    if (!git) GTEST_SKIP() << "git cannot be run";
    ASSERT_LE(git->exit_code, 100) << "git merge-file failed";
    const std::optional<std::string> ours = merge_three_way(base, own, disk);
    ASSERT_EQ(ours.has_value(), git->exit_code == 0) << "base:\n" << base << "own:\n" << own << "disk:\n" << disk;
    if (ours) {
      ASSERT_EQ(*ours, git->text) << "base:\n" << base << "own:\n" << own << "disk:\n" << disk;
      ++clean;
    } else {
      ++conflicts;
    }
  }
  // The generator must reach both verdicts often enough for the comparison to mean anything.
  EXPECT_GT(clean, 100);
  EXPECT_GT(conflicts, 50);
}

}  // namespace
}  // namespace tamsel
