#include "backup/archive.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <system_error>

#include "backup/archive_names.h"
#include "base/unicode.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/local_time.h"
#include "vault_store/paths.h"

namespace tamsel::backup {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxAttempts = 3;
// 1980-01-01 as a DOS date: (year - 1980) << 9 | month << 5 | day; the time 00:00:00 is 0.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint32_t kRegularFileMode = 0100644;

std::string os_text(const std::error_code& ec) { return AppError::io(ec).payload(); }
std::string os_text(int err) { return AppError::io_errno(err).payload(); }

// True when the components of `path` begin with those of `folder` (the folder itself too).
bool lies_within(const fs::path& path, const fs::path& folder) {
  std::vector<fs::path> a, b;
  for (const fs::path& part : path) {
    if (!part.empty()) a.push_back(part);
  }
  for (const fs::path& part : folder) {
    if (!part.empty()) b.push_back(part);
  }
  return b.size() <= a.size() && std::equal(b.begin(), b.end(), a.begin());
}

// Where `folder` will be once made: the canonical form of its deepest part that exists,
// followed by the parts still to make. None when that part cannot be resolved.
std::optional<fs::path> resolved_future(const fs::path& folder) {
  const std::vector<fs::path> parts(folder.begin(), folder.end());
  for (std::size_t k = parts.size(); k > 0; --k) {
    fs::path prefix;
    for (std::size_t i = 0; i < k; ++i) prefix /= parts[i];
    if (!platform::entry_exists(prefix)) continue;
    auto canonical = platform::canonical_path(prefix);
    if (!canonical) return std::nullopt;
    fs::path out = *canonical;
    for (std::size_t i = k; i < parts.size(); ++i) out /= parts[i];
    return out.lexically_normal();
  }
  return std::nullopt;
}

AppError inside_vault() { return AppError::invalid_input("the backup folder can't be inside the vault"); }

// --- The archive writer ------------------------------------------------------------------------

// What the entries' sources report back to the writer of the archive.
struct WriteState {
  std::set<std::size_t> unopened;  // files that could not be opened when their turn came
  int read_errno = 0;              // the first failed read of a file's bytes
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled = false;

  bool stop_now() {
    cancelled = cancelled || (cancel != nullptr && cancel->load());
    return cancelled;
  }
};

// One entry's bytes, read from its file only when the ZIP writer comes to it, so that only
// one file is open and streamed at a time.
struct EntrySource {
  const BackupFile* file = nullptr;
  std::size_t index = 0;
  bool declare_size = true;
  WriteState* state = nullptr;
  int fd = -1;
  zip_error_t error{};

  void close_file() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

zip_int64_t entry_callback(void* data, void* buffer, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<EntrySource*>(data);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      if (source->state->stop_now()) {
        zip_error_set(&source->error, ZIP_ER_CANCELLED, 0);
        return -1;
      }
      // Never through a link, should one have taken the file's place since the walk.
      source->fd = ::open(source->file->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
      if (source->fd < 0) {
        source->state->unopened.insert(source->index);
        zip_error_set(&source->error, ZIP_ER_OPEN, errno);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      if (source->state->stop_now()) {
        zip_error_set(&source->error, ZIP_ER_CANCELLED, 0);
        return -1;
      }
      ssize_t n = 0;
      do {
        n = ::read(source->fd, buffer, length);
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        if (source->state->read_errno == 0) source->state->read_errno = errno;
        zip_error_set(&source->error, ZIP_ER_READ, errno);
        return -1;
      }
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      source->close_file();
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, buffer, length, &source->error);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      if (source->declare_size) {
        st->size = source->file->size;
        st->valid |= ZIP_STAT_SIZE;
      }
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, buffer, length);
    case ZIP_SOURCE_FREE:
      source->close_file();
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The error of a ZIP writer's failure: Io with the system's code when it has one, else
// Other with the writer's message.
AppError writer_error(zip_error_t* error) {
  if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0) {
    return AppError::io_errno(zip_error_code_system(error));
  }
  return AppError::other(zip_error_strerror(error));
}

// The archive of no entries: the end-of-central-directory record alone, with the comment.
// (The ZIP writer deletes an archive it would leave empty instead of writing one.)
Result<void> write_empty_archive(const fs::path& part, const std::string& comment) {
  std::string bytes = {'P', 'K', 5, 6};
  bytes.append(16, '\0');  // disk numbers, entry counts, directory size and offset: all 0
  const std::size_t length = std::min<std::size_t>(comment.size(), 0xffff);
  bytes.push_back(static_cast<char>(length & 0xff));
  bytes.push_back(static_cast<char>(length >> 8));
  bytes.append(comment, 0, length);
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(AppError::io_errno(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return fail(AppError::io_errno(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(AppError::io_errno(errno));
  return {};
}

// Writes `files` into a new archive at `part`. A file that could not be opened when its turn
// came is named in `state.unopened`, and the archive is then not finished.
Result<void> write_archive(const fs::path& part, const std::vector<BackupFile>& files, const std::string& comment,
                           const ArchiveOptions& options, WriteState& state) {
  if (files.empty()) return write_empty_archive(part, comment);
  int code = 0;
  zip_t* archive = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    AppError failure = writer_error(&error);
    zip_error_fini(&error);
    return fail(std::move(failure));
  }
  auto give_up = [&](AppError failure) -> Result<void> {
    zip_discard(archive);
    return fail(std::move(failure));
  };
  // The sources must outlive the archive: the writer reads them when it is closed.
  std::vector<std::unique_ptr<EntrySource>> sources;
  sources.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto source = std::make_unique<EntrySource>();
    source->file = &files[i];
    source->index = i;
    source->declare_size = files[i].size < options.zip64_from;
    source->state = &state;
    zip_error_init(&source->error);
    zip_source_t* zsource = zip_source_function(archive, entry_callback, source.get());
    if (zsource == nullptr) return give_up(writer_error(zip_get_error(archive)));
    sources.push_back(std::move(source));
    const zip_int64_t index = zip_file_add(archive, files[i].entry.c_str(), zsource, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(zsource);
      return give_up(AppError::other(zip_strerror(archive)));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_dostime(archive, entry, 0, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, kRegularFileMode << 16) != 0) {
      return give_up(AppError::other(zip_strerror(archive)));
    }
  }
  if (zip_set_archive_comment(archive, comment.data(), static_cast<zip_uint16_t>(std::min<std::size_t>(comment.size(), 0xffff))) != 0) {
    return give_up(AppError::other(zip_strerror(archive)));
  }
  if (zip_close(archive) != 0) {
    AppError failure = state.cancelled        ? AppError::other("the backup was cancelled")
                       : state.read_errno != 0 ? AppError::io_errno(state.read_errno)
                                               : writer_error(zip_get_error(archive));
    return give_up(std::move(failure));
  }
  return {};
}

Result<CivilDate> local_date(std::int64_t ms) {
  auto text = platform::format_local_time(ms, "%Y-%m-%d");
  if (!text) return fail(text.error());
  auto stamp = parse_archive_name("x-" + *text + "-0000.zip", "x");
  if (!stamp) return fail(AppError::other("no local date"));
  return stamp->date;
}

}  // namespace

Result<void> check_backup_folder(const fs::path& root, const fs::path& folder) {
  if (!folder.is_absolute()) return fail(AppError::invalid_input("the backup folder must be an absolute path"));
  // Decided before anything is made, so that a refused folder is not left in the vault.
  const auto canonical_root = platform::canonical_path(root);
  if (canonical_root) {
    if (auto future = resolved_future(folder); future && lies_within(*future, *canonical_root)) {
      return fail(inside_vault());
    }
  }

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(AppError::other("can't use the backup folder: " + os_text(ec)));

  const fs::path probe = folder / kWriteTestFile;
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return fail(AppError::other("the backup folder isn't writable: " + os_text(errno)));
  const ssize_t written = ::write(fd, "ok", 2);
  const int write_errno = errno;
  const bool closed = ::close(fd) == 0;
  const int close_errno = errno;
  if (written != 2) {
    return fail(AppError::other("the backup folder isn't writable: " + os_text(written < 0 ? write_errno : ENOSPC)));
  }
  if (!closed) return fail(AppError::other("the backup folder isn't writable: " + os_text(close_errno)));
  fs::remove(probe, ec);

  // Once more on the folder as made: a link on the way may lead into the vault.
  const auto canonical_folder = platform::canonical_path(folder);
  if (canonical_root && canonical_folder && lies_within(*canonical_folder, *canonical_root)) {
    return fail(inside_vault());
  }
  return {};
}

void collect_backup_files(const fs::path& folder, std::string_view prefix, std::vector<BackupFile>& list) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<std::string> names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  // Byte order: std::string compares its chars as unsigned values.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const fs::path path = folder / name;
    const auto st = platform::status(path, platform::Follow::no);
    if (!st || !st->exists || st->is_symlink) continue;
    const std::string text = unicode::repair_utf8(name);
    if (text == ".DS_Store") continue;
    // A save's temporary file is half a note at best; the note itself is stored.
    if (platform::is_temp_file_name(name) && !st->is_dir) continue;
    std::string entry(prefix);
    entry += '/';
    entry += text;
    if (st->is_dir) {
      if (entry == ".tamsel/history") continue;
      collect_backup_files(path, entry, list);
    } else if (st->is_regular) {
      // Only regular files: opening a pipe or a device could wait for ever or never end.
      list.push_back(BackupFile{path, std::move(entry), st->size});
    }
  }
}

std::string vault_mark(const fs::path& root) {
  auto canonical = platform::canonical_path(root);
  return (canonical ? *canonical : fs::absolute(root).lexically_normal()).string();
}

std::optional<std::string> archive_mark(const fs::path& archive) {
  int code = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  if (zip == nullptr) return std::nullopt;
  int length = 0;
  const char* comment = zip_get_archive_comment(zip, &length, ZIP_FL_ENC_RAW);
  std::optional<std::string> mark;
  if (comment != nullptr && length > 0) mark = std::string(comment, static_cast<std::size_t>(length));
  zip_discard(zip);
  return mark;
}

void prune_backups(const fs::path& folder, std::string_view safe_name, const std::string& mark, std::int64_t start_ms) {
  const auto today = local_date(start_ms);
  if (!today) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<DatedArchive> archives;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    const auto stamp = parse_archive_name(name, safe_name);
    if (!stamp) continue;
    const auto st = platform::status(it->path(), platform::Follow::no);
    if (!st || !st->is_regular) continue;
    // Another vault's archive of the same name is not ours to thin.
    if (archive_mark(it->path()) != mark) continue;
    archives.push_back(DatedArchive{name, *stamp});
  }
  const std::vector<std::string> kept = retained_archives(archives, *today);
  const std::set<std::string> keep(kept.begin(), kept.end());
  for (const DatedArchive& archive : archives) {
    if (!keep.contains(archive.name)) fs::remove(folder / archive.name, ec);
  }
}

Result<BackupRecord> create_backup(const fs::path& root, std::string_view vault_name, const fs::path& folder,
                                   const platform::Clock& clock, const ArchiveOptions& options) {
  if (auto checked = check_backup_folder(root, folder); !checked) return fail(checked.error());

  const std::int64_t start_ms = clock.now_ms();
  const std::string safe_name = vault_store::sanitize_file_name(vault_name);
  auto stamp = platform::format_local_time(start_ms, "%Y-%m-%d-%H%M");
  if (!stamp) return fail(stamp.error());
  const std::string base = archive_base_name(safe_name, *stamp);
  const std::string mark = vault_mark(root);

  // The first name free or already this vault's: another vault's archive is never replaced.
  std::string name;
  for (int n = 1;; ++n) {
    name = archive_candidate_name(base, n);
    const fs::path candidate = folder / name;
    if (!platform::entry_exists_no_follow(candidate) || archive_mark(candidate) == mark) break;
  }
  const fs::path target = folder / name;
  const fs::path part = folder / (name + ".part");
  auto fail_removing_part = [&](AppError failure) -> Result<BackupRecord> {
    std::error_code ignored;
    fs::remove(part, ignored);
    return fail(std::move(failure));
  };

  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return fail_removing_part(AppError::io_errno(errno));
  ::close(fd);

  std::vector<BackupFile> files;
  collect_backup_files(root / "notes", "notes", files);
  collect_backup_files(root / ".tamsel", ".tamsel", files);
  if (options.after_walk) options.after_walk();

  // A file that could not be opened when its turn came (deleted meanwhile, say) is left
  // out, as if the walk had not met it; the archive is then written again without it.
  for (int attempt = 1;; ++attempt) {
    WriteState state;
    state.cancel = options.cancel;
    auto written = write_archive(part, files, mark, options, state);
    if (written) break;
    if (state.cancelled || state.unopened.empty() || attempt == kMaxAttempts) return fail_removing_part(written.error());
    std::vector<BackupFile> remaining;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!state.unopened.contains(i)) remaining.push_back(std::move(files[i]));
    }
    files = std::move(remaining);
  }

  std::error_code ec;
  fs::rename(part, target, ec);
  if (ec) return fail_removing_part(AppError::io(ec));
  const std::uintmax_t size = fs::file_size(target, ec);
  if (ec) return fail(AppError::io(ec));

  prune_backups(folder, safe_name, mark, start_ms);
  return BackupRecord{start_ms, true, name, static_cast<std::uint64_t>(size)};
}

}  // namespace tamsel::backup
