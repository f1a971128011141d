/*
 * Checks the kinds and texts that AppError's factory functions produce: a table for most of them,
 * then the JSON wrapper and the conversion from std::error_code. The wording of system errors
 * comes from the C library, so those expectations hold for its English messages and Linux error
 * numbers.
 */
#include "base/error.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace tamsel {
namespace {

TEST(AppErrorTest, MessagesAndKinds) {
  struct Case {
    AppError err;
    std::string_view kind;
    std::string message;
  };
  // The path given to not_found is expected back without being normalised, and an empty Other
  // gives an empty message.
  const Case cases[] = {
      {AppError::no_vault(), "no_vault", "no vault is open"},
      {AppError::vault_missing("/v"), "vault_missing", "vault folder is missing or unreadable: /v"},
      {AppError::not_found("./A/../b.md"), "not_found", "not found: ./A/../b.md"},
      {AppError::invalid_path("x"), "invalid_path", "invalid path: x"},
      {AppError::invalid_input("cannot move a folder into itself"), "invalid_input",
       "invalid input: cannot move a folder into itself"},
      {AppError::io(IoError::invalid_utf8()), "io", "io error: stream did not contain valid UTF-8"},
      {AppError::io_errno(ENOENT), "io", "io error: No such file or directory (os error 2)"},
      {AppError::conflict("c"), "conflict", "conflict: c"},
      {AppError::network("n"), "network", "network error: n"},
      {AppError::other(""), "other", ""},
      {AppError::other("trash: gone"), "other", "trash: gone"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.err.kind_string(), c.kind);
    EXPECT_EQ(c.err.message(), c.message);
  }
}

TEST(AppErrorTest, JsonFailureIsOtherWithPrefix) {
  const AppError err = AppError::json("expected value at line 1 column 1");
  EXPECT_EQ(err.kind(), AppError::Kind::Other);
  EXPECT_EQ(err.message(), "json: expected value at line 1 column 1");
}

TEST(AppErrorTest, ErrorCodeOfTheSystemBecomesIoWithItsCode) {
  // std::errc makes a code of the generic category, which takes the errno branch of io().
  const AppError err = AppError::io(std::make_error_code(std::errc::permission_denied));
  // ASSERT ends the test here on a null pointer, which the next line would dereference.
  ASSERT_NE(err.io_error(), nullptr);
  EXPECT_EQ(err.io_error()->code, EACCES);
  EXPECT_EQ(err.message(), "io error: Permission denied (os error 13)");
}

}  // namespace
}  // namespace tamsel
