#include "documents/upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "base/unicode.h"
#include "platform/process.h"
#include "vault_store/assets.h"

namespace tamsel::upload {

namespace {

namespace fs = std::filesystem;

// Every character takes at most four bytes, so this many bytes of a stream hold more than
// kOutputLimit characters whenever the stream has more.
constexpr std::size_t kKeepBytes = 4 * kOutputLimit + 4;

// The private folder of one upload, removed with everything in it when the upload ends,
// however it ends.
class PrivateFolder {
 public:
  explicit PrivateFolder(fs::path path) : path_(std::move(path)) {}
  ~PrivateFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

fs::path temp_base(const platform::Env& env) {
  std::optional<std::string> dir = env ? env("TMPDIR") : std::nullopt;
  if (!dir || dir->empty()) return "/tmp";
  return fs::absolute(*dir);
}

// A fresh folder only this user may enter, made with mkdtemp below the temporary folder.
Result<fs::path> make_private_folder(const platform::Env& env) {
  const fs::path base = temp_base(env);
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) return fail(AppError::io(ec));
  std::string pattern = (base / "tamsel-upload-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return fail(AppError::io_errno(errno));
  return fs::path(pattern);
}

// Writes a new file that nothing else may read: never an existing file, never through a
// link someone placed at the name.
Result<void> write_private_file(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(AppError::io_errno(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(AppError::io_errno(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(AppError::io_errno(errno));
  return {};
}

// "{pid}-{nanoseconds since the epoch}.{ext}": the name the command sees, which hosting
// services often keep, so it differs from upload to upload.
std::string temp_file_name(std::string_view ext) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::string name = std::to_string(static_cast<unsigned>(::getpid()));
  name.append("-").append(std::to_string(ns < 0 ? 0 : ns)).append(".").append(ext);
  return name;
}

std::string normalized_extension(std::string_view extension) {
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  std::string ext(extension);
  std::ranges::transform(ext, ext.begin(), text::ascii_lower);
  return ext;
}

bool is_image_extension(std::string_view ext) {
  return std::ranges::find(kImageExtensions, ext) != std::end(kImageExtensions);
}

// The first line of the trimmed text, without a carriage return before its line feed.
std::string first_line(std::string_view text) {
  text = unicode::trim(text);
  const std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return std::string(text);
  std::string_view line = text.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

// The word with its leading characters other than letters, digits and "[" dropped, cut
// before its first quote, apostrophe, ")" or "]".
std::string_view address_part(std::string_view word) {
  std::size_t pos = 0;
  while (pos < word.size()) {
    std::size_t next = pos;
    const char32_t cp = unicode::decode_next(word, next);
    if (cp == U'[' || unicode::is_alphanumeric(cp)) break;
    pos = next;
  }
  word.remove_prefix(pos);
  const std::size_t cut = word.find_first_of("\"')]");
  return cut == std::string_view::npos ? word : word.substr(0, cut);
}

}  // namespace

std::string limit_output(std::string_view bytes) {
  std::string text = unicode::repair_utf8(bytes);
  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < text.size() && count < kOutputLimit) {
    (void)unicode::decode_next(text, pos);
    ++count;
  }
  if (pos < text.size()) {
    text.resize(pos);
    text.append("\u2026[truncated]");
  }
  return text;
}

std::optional<std::string> find_upload_url(std::string_view text) {
  std::vector<std::string_view> lines = text::split_at_newlines(text);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::string_view l = *line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    const std::vector<std::string_view> words = unicode::split_white_space(l);
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
      const std::string_view candidate = address_part(*word);
      if (candidate.starts_with("http://") || candidate.starts_with("https://")) return std::string(candidate);
    }
  }
  return std::nullopt;
}

Result<std::string> run_upload_command(std::string_view data, std::string_view extension, std::string_view command,
                                       const UploadOptions& options) {
  const std::string_view trimmed = unicode::trim(command);
  if (trimmed.empty()) return fail(AppError::invalid_input("no upload command is configured"));
  auto bytes = assets::base64_decode(data);
  if (!bytes) return fail(bytes.error());
  const std::string ext = normalized_extension(extension);
  if (!is_image_extension(ext)) return fail(AppError::invalid_input("unsupported image type: " + ext));

  auto folder_path = make_private_folder(options.env);
  if (!folder_path) return fail(folder_path.error());
  const PrivateFolder folder(*folder_path);
  const fs::path file = folder.path() / temp_file_name(ext);
  if (auto written = write_private_file(file, *bytes); !written) return fail(written.error());

  // The path is the shell's "$1"; only the user's own command text is shell syntax.
  std::string script(trimmed);
  script.append(" \"$1\"");
  auto run = platform::run_captured("/bin/sh", {"-c", script, "sh", file.string()}, options.timeout, kKeepBytes);
  if (!run) return fail(AppError::network("failed to run upload command: " + run.error().payload()));
  if (run->timed_out) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(options.timeout).count();
    return fail(AppError::network("upload timed out after " + std::to_string(seconds) + "s"));
  }
  const std::string out = limit_output(run->out);
  if (run->exit_code != 0) {
    std::string detail = first_line(limit_output(run->err));
    if (detail.empty()) detail = first_line(out);
    return fail(AppError::network("upload command failed (exit " + std::to_string(run->exit_code) + "): " + detail));
  }
  if (auto url = find_upload_url(out)) return *url;
  return fail(AppError::network(
      "upload command printed no image URL \u2014 check that it prints the hosted URL on success"));
}

}  // namespace tamsel::upload
