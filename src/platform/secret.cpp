#include "platform/secret.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include <sodium.h>

#include "platform/user_dirs.h"

namespace tamsel::platform {
namespace fs = std::filesystem;

namespace {

// The key in memory, wiped when it goes.
struct Key {
  std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes{};
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

Result<void> start_sodium() {
  if (sodium_init() < 0) return fail(AppError::other("the cryptography library could not start"));
  return {};
}

Result<void> write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_errno(errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Reads the key file; ENOENT comes back as Io with that code so the caller can make it.
Result<void> read_key(const fs::path& file, Key& key) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(AppError::io_errno(errno));
  // One byte more than a key, to notice a file that is too long.
  std::array<unsigned char, crypto_secretbox_KEYBYTES + 1> buf{};
  std::size_t got = 0;
  int err = 0;
  while (got < buf.size()) {
    const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (err == 0 && got == key.bytes.size()) std::copy_n(buf.begin(), key.bytes.size(), key.bytes.begin());
  sodium_memzero(buf.data(), buf.size());
  if (err != 0) return fail(AppError::io_errno(err));
  if (got != key.bytes.size()) return fail(AppError::other("the key of protected settings is damaged"));
  return {};
}

// Makes a new key file. The key is written to a private temporary file first and then
// linked into place, so the key file appears whole or not at all; when another thread or
// process got there first, its key is the one to use.
Result<void> create_key(const fs::path& file, Key& key) {
  randombytes_buf(key.bytes.data(), key.bytes.size());
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%08x%08x", randombytes_random(), randombytes_random());
  const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".tmp-" + suffix);

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(AppError::io_errno(errno));
  auto written = write_all(fd, key.bytes.data(), key.bytes.size());
  int err = 0;
  if (!written) {
    err = written.error().io_error() ? written.error().io_error()->code : EIO;
  } else if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
    err = errno;
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::link(temp.c_str(), file.c_str()) != 0) err = errno;
  ::unlink(temp.c_str());
  if (err == EEXIST) return read_key(file, key);
  if (err != 0) return fail(AppError::io_errno(err));
  return {};
}

Result<void> load_or_create_key(const fs::path& file, Key& key) {
  auto read = read_key(file, key);
  if (read) return {};
  const IoError* io = read.error().io_error();
  if (io == nullptr || io->code != ENOENT) return read;
  return create_key(file, key);
}

}  // namespace

Result<std::string> SecretBox::protect(std::string_view plain) const {
  if (auto s = start_sodium(); !s) return fail(s.error());
  if (auto private_folder = make_folder_private(key_file_.parent_path()); !private_folder) {
    return fail(private_folder.error());
  }
  Key key;
  if (auto k = load_or_create_key(key_file_, key); !k) return fail(k.error());

  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, key.bytes.data());

  constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string encoded(sodium_base64_encoded_len(box.size(), variant), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), box.data(), box.size(), variant);
  encoded.resize(encoded.find('\0'));
  return std::string(kPrefix) + encoded;
}

Result<std::string> SecretBox::unprotect(std::string_view text) const {
  if (!is_protected(text)) return fail(AppError::other("the text is not in the protected form"));
  text.remove_prefix(kPrefix.size());
  if (auto s = start_sodium(); !s) return fail(s.error());

  std::vector<unsigned char> box(text.size() + 1);
  std::size_t box_len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &box_len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail(AppError::other("the protected text is damaged"));
  }
  if (box_len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return fail(AppError::other("the protected text is damaged"));
  }

  Key key;
  if (auto k = read_key(key_file_, key); !k) {
    const IoError* io = k.error().io_error();
    if (io != nullptr && io->code == ENOENT) return fail(AppError::other("the key of protected settings is missing"));
    return fail(k.error());
  }

  const unsigned char* nonce = box.data();
  const unsigned char* cipher = box.data() + crypto_secretbox_NONCEBYTES;
  const std::size_t cipher_len = box_len - crypto_secretbox_NONCEBYTES;
  std::string plain(cipher_len - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher, cipher_len, nonce,
                                 key.bytes.data()) != 0) {
    sodium_memzero(plain.data(), plain.size());
    return fail(AppError::other("the protected text does not match this user's key"));
  }
  return plain;
}

}  // namespace tamsel::platform
