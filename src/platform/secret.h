// Per-user protection of small secrets kept in files (the MCP bearer token in the
// settings): libsodium's secretbox (XSalsa20-Poly1305) under a random 32-byte key that
// lives in a 0600 file in the per-user folder and is made on first use.
//
// A protected text is "enc:v1:" followed by the base64 of nonce || ciphertext, so a
// reader can tell it from a secret written in the clear by an older version. Neither the
// secret nor the key ever appears in an error message.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tamsel::platform {

class SecretBox {
 public:
  // The key file's name inside the per-user folder.
  static constexpr std::string_view kKeyFileName = "secret.key";
  static constexpr std::string_view kPrefix = "enc:v1:";

  // `folder` is the per-user folder that holds (or will hold) the key file.
  explicit SecretBox(std::filesystem::path folder) : key_file_(std::move(folder) / kKeyFileName) {}

  // True when `text` has the protected form's prefix.
  static bool is_protected(std::string_view text) { return text.starts_with(kPrefix); }

  // The protected text of `plain`, making the key file when it does not exist yet. The
  // folder must be private first (make_folder_private): in a folder that others may use or
  // that belongs to another user, a key could be read or planted, so nothing is protected
  // and the key is neither made nor used (that failure is given).
  Result<std::string> protect(std::string_view plain) const;
  // The plain text of a protected text. Fails (Other) on a text without the prefix, on
  // bad base64, on a missing or damaged key file and on a text that does not decrypt.
  Result<std::string> unprotect(std::string_view text) const;

  const std::filesystem::path& key_file() const { return key_file_; }

 private:
  std::filesystem::path key_file_;
};

}  // namespace tamsel::platform
