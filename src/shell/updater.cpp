/*
 * Brings a program up to date in three steps that must run in order: a manifest fetched over HTTPS
 * is turned into an offer, the offered archive is fetched and its signature checked before it is
 * unpacked in memory, and the two unpacked files are renamed over the installed ones. Updater
 * carries the result of each step to the next in offer_ and verified_, both guarded by its mutex.
 * The free functions underneath hold no updater state and report failure through Result. The
 * downloaded bytes stay in memory until install_program writes the files out.
 */
#include "shell/updater.h"

#include <curl/curl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <memory>
#include <vector>

#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/random.h"
#include "shell/loopback_url.h"

namespace tamsel::updates {

namespace fs = std::filesystem;

namespace {

// 1,048,576 bytes. Updater::check puts this in place of the caller's max_bytes, whose default is
// meant for whole archives.
constexpr std::size_t kManifestLimit = 1024 * 1024;

// The pieces are views into `text`, so its storage must outlive them. Empty pieces are kept:
// "1..2" gives "1", "" and "2", and an empty text gives one empty piece, so the result always has
// at least one element.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text = text.substr(at + 1);
  }
  return out;
}

// The buffer is as long as the text, which is enough since four base64 characters give at most
// three bytes; `length` then cuts it to the real size. Whitespace is skipped. With no end pointer
// passed, libsodium fails on text it cannot read to the end, so trailing junk gives nullopt
// instead of a shortened value.
std::optional<std::string> base64_decode(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \t\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines of a minisign file given as the base64 text of the file, without line ends.
std::optional<std::vector<std::string>> minisign_lines(std::string_view encoded) {
  const auto file = base64_decode(encoded);
  if (!file) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string_view line : split(*file, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Blank lines are dropped, so the final line end of the file does not add to the line counts
    // that parse_public_key and verify_signature insist on.
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

struct PublicKey {
  std::string key_id;  // 8 bytes
  std::string key;     // 32 bytes
};

// The second line decodes to 42 bytes: the 2-byte mark "Ed", the 8-byte key id and the 32-byte
// Ed25519 key, hence the cuts at 2 and 10. The exact size check makes both substr calls stay in
// range and guarantees ed25519_ok a key of full length.
Result<PublicKey> parse_public_key(std::string_view encoded) {
  const auto bad = [] { return fail(AppError::other("the built-in update key is not a minisign public key")); };
  const auto lines = minisign_lines(encoded);
  if (!lines || lines->size() != 2 || !(*lines)[0].starts_with("untrusted comment:")) return bad();
  const auto raw = base64_decode((*lines)[1]);
  if (!raw || raw->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || !raw->starts_with("Ed")) return bad();
  return PublicKey{raw->substr(2, 8), raw->substr(10)};
}

// Only the message's length is passed on: libsodium reads 64 bytes of signature and 32 of key
// whatever the views say. Callers must have checked both sizes first, as verify_signature and
// parse_public_key do.
bool ed25519_ok(std::string_view signature, std::string_view message, std::string_view key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, since it would match at every position and the loop would not
// end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What one fetch() shares with its libcurl callback. The pointers refer to the caller's objects,
// which is enough because the transfer runs to its end inside fetch(). `status` stays 0 until the
// first piece of a body arrives.
struct Transfer {
  const FetchOptions* options;
  const std::function<void(std::optional<std::uint64_t>)>* on_start;
  const std::function<void(std::size_t)>* on_chunk;
  CURL* curl;
  std::string body;
  bool started = false;
  bool too_large = false;
  long status = 0;
};

// libcurl calls this for each piece of the body; returning anything but the piece's length ends
// the transfer with a write error. The reason is therefore left in `status` or `too_large`, where
// fetch() finds it afterwards. The status and announced length are looked at once, on the first
// piece, before on_start is told that the answer has begun.
size_t receive(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (!t->started) {
    t->started = true;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
    if (t->status != 200) return CURL_WRITEFUNC_ERROR;
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0 && static_cast<std::uint64_t>(length) > t->options->max_bytes) {
      t->too_large = true;
      return CURL_WRITEFUNC_ERROR;
    }
    // libcurl reports -1 for a length the server did not announce, which becomes nullopt here.
    if (*t->on_start) (*t->on_start)(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
  // The announced length may be missing, so the running total is checked too, before the piece is
  // stored. With a limit of 1,048,576 and 1,048,000 bytes held, a piece of 1,000 is refused and
  // the body stays at 1,048,000.
  if (t->body.size() + n > t->options->max_bytes) {
    t->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t->body.append(data, n);
  if (*t->on_chunk) (*t->on_chunk)(n);
  return n;
}

// A non-zero return makes libcurl abort the transfer. A null flag means the caller gave no way to
// cancel, and the transfer goes on.
int abandon_when_cancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* flag = static_cast<const std::atomic<bool>*>(cancel);
  return flag != nullptr && flag->load() ? 1 : 0;
}

}  // namespace

std::string_view update_os() { return "linux"; }

std::string_view update_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

std::string_view update_platform() {
  // Static, because the returned view must still point at live text after the call.
  static const std::string platform = std::string(update_os()) + "-" + std::string(update_arch());
  return platform;
}

// "1.10.0" against "1.9.9" gives 1, since 10 and 9 are compared as numbers, and "1.2" against
// "1.2.0" gives 0. Parts after the third are not even parsed, so "1.2.3.x" equals "1.2.3".
std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto parts = [](std::string_view v) -> std::optional<std::array<std::uint64_t, 3>> {
    std::array<std::uint64_t, 3> out{0, 0, 0};
    const auto pieces = split(v, '.');
    for (std::size_t i = 0; i < pieces.size() && i < 3; ++i) {
      const std::string_view p = pieces[i];
      const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), out[i]);
      // The whole part must be digits that fit 64 bits: "3-beta" stops at the dash and an
      // oversized number sets `ec`, and both make the version unreadable. So does an empty part,
      // which covers an empty version string.
      if (p.empty() || ec != std::errc() || end != p.data() + p.size()) return std::nullopt;
    }
    return out;
  };
  const auto x = parts(a);
  const auto y = parts(b);
  if (!x || !y) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((*x)[i] != (*y)[i]) return (*x)[i] < (*y)[i] ? -1 : 1;
  }
  return 0;
}

std::string endpoint_url(std::string_view endpoint, std::string_view version) {
  std::string url = replace_all(std::string(endpoint), "{{current_version}}", version);
  url = replace_all(std::move(url), "{{target}}", update_os());
  return replace_all(std::move(url), "{{arch}}", update_arch());
}

Result<std::optional<Offer>> choose_update(std::string_view manifest, std::string_view current,
                                           std::string_view platform) {
  // With exceptions turned off, text that is not JSON yields a discarded value, which is no object
  // and so fails the first check below.
  const nlohmann::json record = nlohmann::json::parse(manifest, nullptr, false);
  const auto invalid = [](std::string_view why) {
    return fail(AppError::other("the update manifest is not valid: " + std::string(why)));
  };
  if (!record.is_object()) return invalid("not a JSON object");
  const auto version = record.find("version");
  if (version == record.end() || !version->is_string()) return invalid("no version");
  std::string offered = version->get<std::string>();
  // One leading "v" is dropped before comparing, and the offer keeps the shortened form: a
  // manifest's "v1.3.0" is offered as "1.3.0", and that is the string Updater::download must be
  // given. `raw` still holds the original.
  if (offered.starts_with('v')) offered.erase(0, 1);
  const auto order = compare_versions(offered, current);
  if (!order) return invalid("version " + offered + " is not a dotted number");
  // Decided before the builds are looked at, so a program that is already current gets "no update"
  // even from a manifest without a build for its platform.
  if (*order <= 0) return std::optional<Offer>();
  const auto platforms = record.find("platforms");
  if (platforms == record.end() || !platforms->is_object()) return invalid("no platforms");
  const auto build = platforms->find(std::string(platform));
  if (build == platforms->end()) {
    return fail(AppError::other("the update manifest has no build for " + std::string(platform)));
  }
  // `record` is const, and operator[] on a const JSON object requires the key to exist. Each
  // contains() must therefore stay ahead of the lookup beside it.
  if (!build->is_object() || !build->contains("url") || !(*build)["url"].is_string() || !build->contains("signature") ||
      !(*build)["signature"].is_string()) {
    return invalid("the build for " + std::string(platform) + " has no url or signature");
  }
  Offer offer;
  offer.current_version = current;
  offer.version = offered;
  offer.url = (*build)["url"].get<std::string>();
  offer.signature = (*build)["signature"].get<std::string>();
  if (record.contains("pub_date") && record["pub_date"].is_string()) offer.date = record["pub_date"].get<std::string>();
  if (record.contains("notes") && record["notes"].is_string()) offer.notes = record["notes"].get<std::string>();
  offer.raw = record;
  return std::optional<Offer>(std::move(offer));
}

// The checks run from shape to meaning: line count and prefixes, decoded sizes, algorithm, key id,
// then the two signatures. The sizes must be settled before ed25519_ok, which reads fixed lengths.
// The text of the untrusted comment is covered by neither signature, so only its prefix is looked
// at.
Result<void> verify_signature(std::string_view data, std::string_view signature, std::string_view public_key) {
  // sodium_init gives 1 when it has already run, so only a negative result is a failure and
  // repeated calls are fine.
  if (sodium_init() < 0) return fail(AppError::other("the signature check cannot start"));
  auto key = parse_public_key(public_key);
  if (!key) return fail(key.error());
  const auto malformed = [] { return fail(AppError::other("the update's signature is not a minisign signature")); };
  const auto lines = minisign_lines(signature);
  if (!lines || lines->size() != 4 || !(*lines)[0].starts_with("untrusted comment:") ||
      !(*lines)[2].starts_with("trusted comment: ")) {
    return malformed();
  }
  const auto sig = base64_decode((*lines)[1]);
  const auto global = base64_decode((*lines)[3]);
  // The signature line holds 74 bytes: a 2-byte algorithm mark, the 8-byte key id and the 64-byte
  // signature. The last line is a bare 64-byte signature.
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES) {
    return malformed();
  }
  const std::string_view algorithm = std::string_view(*sig).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return malformed();
  // Compared on its own so that an update signed with a different key gets its own message, apart
  // from one whose data does not match.
  if (sig->substr(2, 8) != key->key_id) {
    return fail(AppError::other("the update is signed with another key than the one built into this program"));
  }
  const std::string_view signed_bytes = std::string_view(*sig).substr(10);
  std::string message(data);
  if (algorithm == "ED") {
    // Hashed mode: the signature covers the BLAKE2b-512 hash of the file.
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    message = std::move(hash);
  }
  const auto bad = [] {
    return fail(AppError::other("the update's signature does not match the built-in key: it was not installed"));
  };
  if (!ed25519_ok(signed_bytes, message, key->key)) return bad();
  // The second signature covers the 64 bytes of the first followed by the comment's text without
  // its "trusted comment: " prefix. This ties the comment to this very signature, so neither can
  // be exchanged alone.
  const std::string trusted = std::string(signed_bytes) + (*lines)[2].substr(std::string_view("trusted comment: ").size());
  if (!ed25519_ok(*global, trusted, key->key)) return bad();
  return {};
}

namespace {

AppError archive_refused(const std::string& why) {
  return AppError::other("the update archive " + why + ": it was not installed");
}

// True when an entry's name climbs out of the folder it is unpacked in: absolute, or with a
// ".." part, whichever slash a writer used.
bool leaves_folder(std::string_view name) {
  if (name.starts_with('/') || name.starts_with('\\')) return true;
  for (std::string_view part : split(name, '/')) {
    // Each part between slashes is split again at backslashes, so "a/..\b" gives "a", ".." and "b"
    // and is caught. A name such as "a..b" is not, because the whole piece must be "..".
    for (std::string_view piece : split(part, '\\')) {
      if (piece == "..") return true;
    }
  }
  return false;
}

struct ZipCloser {
  // The archive is only read, so it is dropped without zip_close, which would try to write changes
  // and can fail, leaving the handle open.
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

Result<ProgramFiles> read_update_archive(std::string_view archive, std::uint64_t max_bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 means libzip does not take over the buffer: it reads straight from `archive`, which has
  // to stay alive while `zip` does.
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (source == nullptr) {
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(archive_refused("cannot be read (" + why + ")"));
  }
  // No ZIP_CHECKCONS: archives from streaming writers (cmake -E tar, libarchive) record the
  // sizes after each entry's data and fail that check though they are sound. Each entry's
  // length and CRC are checked as it is read instead.
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!zip) {
    // libzip owns the source only after a successful open; on failure it is still ours to free.
    // The error text is copied before zip_error_fini because it belongs to `error`.
    zip_source_free(source);
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(archive_refused("is damaged (" + why + ")"));
  }
  zip_error_fini(&error);

  std::optional<std::string> executable;
  std::optional<std::string> library;
  std::uint64_t unpacked = 0;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw_name = zip_get_name(zip.get(), index, ZIP_FL_ENC_RAW);
    const std::string name = raw_name != nullptr ? raw_name : "";
    if (leaves_folder(name)) return fail(archive_refused("holds a path that leaves the program's folder (" + name + ")"));
    // The name must match exactly, so "bin/tamsel" or a folder entry "tamsel/" finds no slot and
    // is refused. A missing name was turned into "" above and ends the same way.
    std::optional<std::string>* slot = name == kExecutableName ? &executable
                                       : name == kDesktopLibraryName ? &library
                                                                     : nullptr;
    if (slot == nullptr) return fail(archive_refused("holds " + name + ", which is not one of the program's files"));
    if (slot->has_value()) return fail(archive_refused("holds " + name + " twice"));
    // Unix writers record the entry's type: only a plain file may take the program's place,
    // never a link that would point the program at some other file.
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip.get(), index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
      // The upper 16 bits hold the Unix mode: 0100755 is a plain file and passes, 0120777 is a
      // link and does not. A type of 0 means the writer recorded only permission bits, or nothing,
      // and is accepted.
      const zip_uint32_t type = (attributes >> 16) & S_IFMT;
      if (type != 0 && type != S_IFREG) return fail(archive_refused("holds " + name + " as a link or a folder, not a file"));
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
      return fail(archive_refused("is damaged (" + std::string(zip_strerror(zip.get())) + ")"));
    }
    unpacked += stat.size;
    // The limit applies to the entry and to the running total, before any memory is set aside for
    // the contents. The test on the single size also catches a value so large that adding it would
    // wrap `unpacked` round to a small number.
    if (stat.size > max_bytes || unpacked > max_bytes) return fail(archive_refused("unpacks to more than allowed"));
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip.get(), index, 0));
    if (!file) return fail(archive_refused("is damaged (" + std::string(zip_strerror(zip.get())) + ")"));
    std::string bytes(stat.size, '\0');
    // One byte more than announced is asked for, so an entry longer than its record shows;
    // the library checks each entry's CRC once it has been read to its end.
    std::string spare(1, '\0');
    const zip_int64_t got = stat.size > 0 ? zip_fread(file.get(), bytes.data(), stat.size) : 0;
    const zip_int64_t more = got >= 0 ? zip_fread(file.get(), spare.data(), 1) : -1;
    // For an entry recorded as 10 bytes, 8 real bytes give got = 8 and 11 give more = 1; both are
    // refused. A failed CRC check shows as a negative result from one of the two reads.
    if (got < 0 || more != 0 || static_cast<zip_uint64_t>(got) != stat.size) {
      return fail(archive_refused("is damaged (" + std::string(zip_file_strerror(file.get())) + ")"));
    }
    *slot = std::move(bytes);
  }
  if (!executable) return fail(archive_refused("has no " + std::string(kExecutableName)));
  if (!library) return fail(archive_refused("has no " + std::string(kDesktopLibraryName)));
  return ProgramFiles{std::move(*executable), std::move(*library)};
}

Result<ProgramFiles> open_update(std::string_view download, std::string_view signature, std::string_view public_key) {
  // The archive reader never sees bytes whose signature did not hold.
  if (auto ok = verify_signature(download, signature, public_key); !ok) return fail(ok.error());
  return read_update_archive(download);
}

namespace {

// One file of an install: where it goes, its new bytes, and the temporary names of its new
// and its old version while the install runs.
struct Placement {
  fs::path target;
  std::string_view bytes;
  fs::path fresh;
  fs::path kept;
  bool had_old = false;
  bool replaced = false;
};

// A read-only file system counts as well, since the user's remedy is the same. Errors that carry
// no IoError are not permission errors.
bool is_permission_error(const AppError& error) {
  const IoError* io = error.io_error();
  return io != nullptr && (io->code == EACCES || io->code == EPERM || io->code == EROFS);
}

// Keeps the old file under `kept` while `target` still names it: a second link where the file
// system has them, else a copy.
std::error_code keep_old(const fs::path& target, const fs::path& kept) {
  std::error_code ec;
  fs::create_hard_link(target, kept, ec);
  if (!ec) return ec;
  ec.clear();
  fs::copy_file(target, kept, fs::copy_options::none, ec);
  return ec;
}

}  // namespace

// Works in two passes, so that the failures most likely to happen, such as a full disk or a folder
// without write access, come up while the installed files are still untouched. Only the second
// pass changes the installed names, and from there on each failure goes through undo.
Result<void> install_program(const fs::path& executable, const ProgramFiles& files) {
  const fs::path folder = executable.parent_path();
  auto tag = platform::random_uuid_v4();
  if (!tag) return fail(AppError::other("cannot install the update: " + tag.error().message()));
  std::vector<Placement> placements;
  placements.push_back({executable, files.executable});
  placements.push_back({folder / std::string(kDesktopLibraryName), files.library});

  const auto remove_quietly = [](const fs::path& path) {
    std::error_code ignored;
    if (!path.empty()) fs::remove(path, ignored);
  };
  const auto discard_fresh = [&] {
    for (const Placement& p : placements) remove_quietly(p.fresh);
  };

  // Every new file is written whole first; the folder is not touched otherwise until all are.
  for (Placement& p : placements) {
    // Both temporary names lie in the target's own folder because a rename cannot cross file
    // systems. The random tag keeps them apart from the names of another run:
    // ".tamsel.update-<tag>-new" and "-old".
    const std::string base = "." + p.target.filename().string() + ".update-" + *tag;
    p.fresh = folder / (base + "-new");
    p.kept = folder / (base + "-old");
    // A new file takes the permission bits of the file it replaces (of what a link there
    // leads to), and those of an executable when there is none.
    unsigned mode = 0755;
    auto old = platform::status(p.target, platform::Follow::yes);
    // Only the nine permission bits are carried over; set-user-ID, set-group-ID and sticky bits
    // are dropped.
    if (old && old->exists) mode = old->mode & 0777;
    auto written = platform::create_file_exclusive(p.fresh, p.bytes, mode);
    if (!written) {
      // Emptied so that discard_fresh passes over the name that could not be created and removes
      // only the new files written before it.
      p.fresh.clear();
      discard_fresh();
      if (is_permission_error(written.error())) {
        return fail(AppError::other("cannot install the update: the folder " + folder.string() +
                                    " is not writable; install the new version by hand or run Tamsel from a folder "
                                    "you can write to"));
      }
      return fail(AppError::other("cannot install the update: cannot write " + p.fresh.filename().string() + ": " +
                                  written.error().message()));
    }
    // The umask narrowed the bits; they are set as they were.
    std::error_code ec;
    fs::permissions(p.fresh, static_cast<fs::perms>(mode), ec);
  }

  // Then each old file is kept under its temporary name and the new one renamed over it.
  const auto undo = [&](const std::string& why) {
    std::string lost;
    for (auto it = placements.rbegin(); it != placements.rend(); ++it) {
      std::error_code ec;
      if (it->replaced && it->had_old) {
        fs::rename(it->kept, it->target, ec);
        // The kept copy is deliberately not deleted here: it may be the last one of the old
        // version, so the message names it.
        if (ec) lost += "; " + it->target.string() + " could not be put back, its old version is " + it->kept.string();
      } else if (it->replaced) {
        fs::remove(it->target, ec);
      } else if (it->had_old) {
        remove_quietly(it->kept);
      }
    }
    discard_fresh();
    return fail(AppError::other("cannot install the update: " + why +
                                (lost.empty() ? "; the installed program was left as it was" : lost)));
  };
  for (Placement& p : placements) {
    // Asks about the name itself, not what a link there leads to, because the rename below
    // replaces the link and not its destination.
    auto old = platform::status(p.target, platform::Follow::no);
    if (old && old->exists) {
      if (const std::error_code ec = keep_old(p.target, p.kept)) {
        remove_quietly(p.kept);  // a copy cut short
        return undo("cannot keep the old " + p.target.string() + ": " + ec.message());
      }
      p.had_old = true;
    }
    std::error_code ec;
    // A rename over an existing file swaps it in one step, so the target's name leads to either
    // the whole old file or the whole new one, and a running program keeps the file it was started
    // from.
    fs::rename(p.fresh, p.target, ec);
    if (ec) return undo("cannot put " + p.target.string() + " in place: " + ec.message());
    p.fresh.clear();
    p.replaced = true;
  }
  // Only now can the old versions go: until the last rename has succeeded, undo needs every one of
  // them.
  for (const Placement& p : placements) {
    if (p.had_old) remove_quietly(p.kept);
  }
  // The renames themselves reach the disk before the restart runs the new program.
  (void)platform::flush_file_system(folder);
  return {};
}

// Blocks until the transfer ends. Both callbacks run on the calling thread, from inside
// curl_easy_perform, and either may be empty.
Result<std::string> fetch(std::string_view url, const FetchOptions& options,
                          const std::function<void(std::optional<std::uint64_t>)>& on_start,
                          const std::function<void(std::size_t)>& on_chunk) {
  const bool https = url.starts_with("https://") && url.size() > 8;
  const bool loopback = options.allow_loopback_http && shell::is_loopback_http(url);
  if (!https && !loopback) {
    return fail(AppError::network("refusing to fetch " + std::string(url) + ": updates come over https:// only"));
  }
  static std::once_flag initialised;
  // The global setup has to happen once and before other libcurl use, while fetch() may be entered
  // by several threads; call_once makes the others wait for it.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return fail(AppError::network("cannot start a download"));
  Transfer t{&options, &on_start, &on_chunk, curl, {}};
  char error_text[CURL_ERROR_SIZE] = {0};
  const std::string target(url);
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // A redirect may only lead to another https:// address.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, https ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which is needed in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 20'000L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // libcurl calls the transfer callback only when progress is switched on, so cancelling depends
  // on this line.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abandon_when_cancelled);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.cancel));
  const CURLcode done = curl_easy_perform(curl);
  // When receive() stopped the transfer, the status it saved is the one to report. An answer
  // without a body never reaches receive(), so after a clean finish the status is read from the
  // handle, which must happen before the cleanup.
  long status = t.status;
  if (done == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // The order of these checks picks the message. A 404 with a body also ends as a write error,
  // since receive() refused it, but it is reported as "answered with status 404"; the libcurl
  // error is used only when neither size nor status explains the failure.
  if (t.too_large) return fail(AppError::network("the download from " + target + " is larger than allowed"));
  if (status != 0 && status != 200) {
    return fail(AppError::network(target + " answered with status " + std::to_string(status)));
  }
  if (done != CURLE_OK) {
    const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(done);
    return fail(AppError::network("the download from " + target + " failed: " + detail));
  }
  // An empty 200 answer never calls receive(), so the caller is told here that a body of length 0
  // has begun.
  if (!t.started && on_start) on_start(0);
  return std::move(t.body);
}

// Fields that are missing or of the wrong type are passed over and leave the default, without an
// error. A record without a usable endpoint or key therefore gives settings for which available()
// is false. Only the first endpoint is read, and a non-empty "installPath" takes the place of
// `installed`.
UpdaterSettings updater_settings(const nlohmann::json& plugin, std::string version, std::filesystem::path installed) {
  UpdaterSettings out;
  out.version = std::move(version);
  out.installed = std::move(installed);
  if (!plugin.is_object()) return out;
  if (const auto e = plugin.find("endpoints"); e != plugin.end() && e->is_array() && !e->empty() &&
                                                 e->front().is_string()) {
    out.endpoint = e->front().get<std::string>();
  }
  if (const auto k = plugin.find("pubkey"); k != plugin.end() && k->is_string()) out.public_key = k->get<std::string>();
  if (const auto p = plugin.find("installPath"); p != plugin.end() && p->is_string() && !p->get<std::string>().empty()) {
    out.installed = p->get<std::string>();
  }
  if (const auto l = plugin.find("allowLoopbackHttp"); l != plugin.end() && l->is_boolean()) {
    out.allow_loopback_http = l->get<bool>();
  }
  return out;
}

// The caller's timeout and cancel flag are kept, but the size limit and the loopback switch are
// set here. The lock is taken only after the network work, so other calls are not held up by a
// slow endpoint.
Result<std::optional<Offer>> Updater::check(const FetchOptions& options) {
  if (!available()) return fail(AppError::other("updates are not available in this build"));
  FetchOptions small = options;
  small.max_bytes = kManifestLimit;
  small.allow_loopback_http = settings_.allow_loopback_http;
  auto body = fetch(endpoint_url(settings_.endpoint, settings_.version), small);
  if (!body) return fail(body.error());
  auto offer = choose_update(*body, settings_.version, update_platform());
  if (!offer) return offer;
  std::lock_guard lock(mutex_);
  // Stored also when there is no newer version, which clears an earlier offer. A failed check
  // returns before this and leaves the earlier offer usable.
  offer_ = *offer;
  return offer;
}

// Works on a copy of the offer, so the lock is free during the long transfer and a check() that
// finishes meanwhile cannot mix its address with this signature. The version must equal the
// offered one exactly. A failure at any step leaves an earlier `verified_` as it was.
Result<void> Updater::download(std::string_view version, const FetchOptions& options,
                               const std::function<void(std::optional<std::uint64_t>)>& on_start,
                               const std::function<void(std::size_t)>& on_chunk) {
  std::optional<Offer> offer;
  {
    std::lock_guard lock(mutex_);
    offer = offer_;
  }
  if (!offer || offer->version != version) return fail(AppError::other("no update of version " + std::string(version) +
                                                                        " was offered; check for updates again"));
  FetchOptions download = options;
  download.allow_loopback_http = settings_.allow_loopback_http;
  auto body = fetch(offer->url, download, on_start, on_chunk);
  if (!body) return fail(body.error());
  auto files = open_update(*body, offer->signature, settings_.public_key);
  if (!files) return fail(files.error());
  std::lock_guard lock(mutex_);
  verified_ = std::move(*files);
  return {};
}

// Holds the lock for the whole install, so the waiting files cannot be exchanged while they are
// written and two installs cannot overlap. After a failure the files stay in `verified_` and
// install() can be tried again; after a success they are released, and another install needs a new
// download.
Result<void> Updater::install() {
  std::lock_guard lock(mutex_);
  if (!verified_) return fail(AppError::other("no verified update is waiting to be installed; download it again"));
  if (settings_.installed.empty()) return fail(AppError::other("cannot install the update: the program's own path is unknown"));
  if (auto ok = install_program(settings_.installed, *verified_); !ok) return ok;
  verified_.reset();
  installed_ = true;
  return {};
}

// Waits while install() is running, since that holds the same lock, and so reports only a finished
// install.
bool Updater::installed() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

}  // namespace tamsel::updates
