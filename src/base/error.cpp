/*
 * Builds the texts of an error from its kind and its data. message() puts a fixed prefix by kind
 * before payload(), which reads the stored string or asks the IoError for its text, so an
 * operating-system code is turned into words only when a message is wanted.
 */
#include "base/error.h"

#include <cstring>

namespace tamsel {

std::string IoError::message() const {
  if (code == 0) return description;
  char buf[256];
  // GNU strerror_r returns the message pointer, which may or may not be `buf`.
  const char* text = strerror_r(code, buf, sizeof buf);
  // The text is copied here, before `buf` goes out of scope; code 2 gives "No such file or
  // directory (os error 2)".
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

AppError AppError::io(const std::error_code& ec) {
  // In these two categories the value is an errno number that strerror_r can name. A number of
  // another category would get an unrelated text, so only its message is kept and the code stays
  // 0.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return io_errno(ec.value());
  }
  return AppError(IoError::from_description(ec.message()));
}

AppError AppError::json(std::string_view library_message) {
  return other("json: " + std::string(library_message));
}

std::string_view AppError::kind_string() const {
  switch (kind_) {
    case Kind::NoVault: return "no_vault";
    case Kind::VaultMissing: return "vault_missing";
    case Kind::NotFound: return "not_found";
    case Kind::InvalidPath: return "invalid_path";
    case Kind::InvalidInput: return "invalid_input";
    case Kind::Io: return "io";
    case Kind::Conflict: return "conflict";
    case Kind::Network: return "network";
    case Kind::Other: return "other";
  }
  return "other";
}

std::string AppError::payload() const {
  if (const auto* io = std::get_if<IoError>(&data_)) return io->message();
  // The variant has just two alternatives, so std::get cannot throw here.
  return std::get<std::string>(data_);
}

std::string AppError::message() const {
  const std::string text = payload();
  switch (kind_) {
    case Kind::NoVault: return "no vault is open";
    case Kind::VaultMissing: return "vault folder is missing or unreadable: " + text;
    case Kind::NotFound: return "not found: " + text;
    case Kind::InvalidPath: return "invalid path: " + text;
    case Kind::InvalidInput: return "invalid input: " + text;
    case Kind::Io: return "io error: " + text;
    case Kind::Conflict: return "conflict: " + text;
    case Kind::Network: return "network error: " + text;
    case Kind::Other: return text;
  }
  return text;
}

std::ostream& operator<<(std::ostream& out, const AppError& err) { return out << err.message(); }

}  // namespace tamsel
