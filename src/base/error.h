// The one error type of the back end, and Result<T> for every operation that can fail.
//
// An AppError has a machine-readable kind ("not_found", "io", ...) and a short English
// message; the web interface receives both, agents and the command line the message alone.
#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace tamsel {

// The payload of an Io error: an operating-system error code, or a fixed description for
// failures the file layer reports without a system code (such as text that is not UTF-8).
struct IoError {
  int code = 0;             // errno value; 0 when `description` is used instead
  std::string description;  // used when code == 0

  static IoError from_errno(int err) { return IoError{err, {}}; }
  static IoError from_description(std::string text) { return IoError{0, std::move(text)}; }
  static IoError invalid_utf8() { return from_description("stream did not contain valid UTF-8"); }

  // The system's message for the code followed by " (os error N)", or the description.
  std::string message() const;
};

class AppError {
 public:
  enum class Kind : std::uint8_t {
    NoVault,
    VaultMissing,
    NotFound,
    InvalidPath,
    InvalidInput,
    Io,
    Conflict,
    Network,
    Other,
  };

  static AppError no_vault() { return AppError(Kind::NoVault, {}); }
  static AppError vault_missing(std::string path) { return AppError(Kind::VaultMissing, std::move(path)); }
  static AppError not_found(std::string rel) { return AppError(Kind::NotFound, std::move(rel)); }
  static AppError invalid_path(std::string text) { return AppError(Kind::InvalidPath, std::move(text)); }
  static AppError invalid_input(std::string text) { return AppError(Kind::InvalidInput, std::move(text)); }
  static AppError io(IoError err) { return AppError(std::move(err)); }
  static AppError io_errno(int err) { return AppError(IoError::from_errno(err)); }
  static AppError io(const std::error_code& ec);
  static AppError conflict(std::string text) { return AppError(Kind::Conflict, std::move(text)); }
  static AppError network(std::string text) { return AppError(Kind::Network, std::move(text)); }
  static AppError other(std::string text) { return AppError(Kind::Other, std::move(text)); }
  // A JSON reading or writing failure, wrapped as Other "json: {message}".
  static AppError json(std::string_view library_message);

  Kind kind() const { return kind_; }
  // "no_vault", "vault_missing", ... as the JSON record of the error carries it.
  std::string_view kind_string() const;
  // The carried text (empty for NoVault; the I/O error's message for Io).
  std::string payload() const;
  const IoError* io_error() const { return std::get_if<IoError>(&data_); }
  // The full message, e.g. "not found: Plan.md".
  std::string message() const;

  friend bool operator==(const AppError&, const AppError&) = default;

 private:
  AppError(Kind kind, std::string text) : kind_(kind), data_(std::move(text)) {}
  explicit AppError(IoError err) : kind_(Kind::Io), data_(std::move(err)) {}

  Kind kind_;
  std::variant<std::string, IoError> data_;
};

inline bool operator==(const IoError& a, const IoError& b) {
  return a.code == b.code && a.description == b.description;
}

// Writes the error's message to a text sink.
std::ostream& operator<<(std::ostream& out, const AppError& err);

template <class T>
using Result = std::expected<T, AppError>;

// Shorthand for returning an error from a function whose result is Result<T>.
inline std::unexpected<AppError> fail(AppError err) { return std::unexpected<AppError>(std::move(err)); }

}  // namespace tamsel
