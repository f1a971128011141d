/*
 * Checks the updater's steps one by one: comparing versions, choosing a build from a manifest,
 * verifying signatures, opening the archive, replacing the installed files and fetching. Signer
 * makes keys and signatures, zip_of turns Entry lists into archive bytes, and InstalledProgram
 * lays out a folder of old files whose contents and names are compared afterwards. The successful
 * path runs open_update on the signed archive first and gives its result to install_program.
 * Failure cases check the wording of the error as well as the refusal, because several different
 * faults would otherwise look alike. Each test builds its own signer and folder, so the tests can
 * run in any order.
 */
#include "shell/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "shell/app_config.h"
#include "shell/asset_table.h"
#include "test_util.h"

namespace tamsel::updates {
namespace {

namespace fs = std::filesystem;

std::string base64(std::string_view bytes) {
  // The macro's length counts the terminating zero that sodium writes: three bytes need room for 5
  // characters, of which 4 are kept.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// A minisign key pair made here, and signatures in minisign's files, each given as the
// base64 text of the whole file as the updater's settings and manifests carry them.
struct Signer {
  // The key pair belongs to this one object, so two Signers never verify each other's signatures,
  // even when they are given the same key_id.
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  // Eight bytes that stand in both the key and the signature, so a verifier can tell a foreign key
  // before doing any signature check. The literal is read as a C string, so an id with a zero byte
  // in it would be cut short there.
  std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08";

  Signer() {
    // sodium_init gives 0 the first time and 1 when the library is already set up, which happens
    // as soon as a test makes a second Signer. Only a negative result is a failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk.data(), sk.data());
  }

  std::string public_key() const {
    // The binary part is 2 bytes of algorithm tag, 8 of key id and 32 of key, 42 in all. It is
    // encoded once as the second line of the key file, and then the whole file is encoded again.
    const std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk.data()), pk.size());
    return base64("untrusted comment: minisign public key 0807060504030201\n" + base64(raw) + "\n");
  }

  std::string detached(std::string_view message) const {
    std::string sig(crypto_sign_BYTES, '\0');
    // The length pointer may be null because an Ed25519 signature always fills the 64 bytes of
    // crypto_sign_BYTES.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk.data());
    return sig;
  }

  // `hashed`: minisign's default, the BLAKE2b-512 hash of the file is signed ("ED").
  std::string sign(std::string_view data, bool hashed = true) const {
    std::string message(data);
    // Without `hashed` the data itself is signed and the tag is "Ed"; with it the 64-byte hash is
    // signed and the tag is "ED". Tag and message must change together, since the verifier picks
    // its method by the tag.
    if (hashed) {
      std::string hash(crypto_generichash_BYTES_MAX, '\0');
      crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
      message = hash;
    }
    const std::string sig = detached(message);
    const std::string trusted = "timestamp:1765000000\tfile:tamsel";
    // The second signature covers the first one followed by the trusted comment, which ties that
    // comment to this very file. Its input is the bare 64 signature bytes and the text after
    // "trusted comment: ", without that prefix or a newline.
    const std::string global = detached(sig + trusted);
    // Four lines: a free comment, the 74 bytes of tag, id and signature in base64, the trusted
    // comment, and the global signature in base64. The whole is then encoded once more.
    return base64("untrusted comment: signature from minisign secret key\n" +
                  base64((hashed ? "ED" : "Ed") + key_id + sig) + "\ntrusted comment: " + trusted + "\n" +
                  base64(global) + "\n");
  }
};

TEST(Updater, ComparesDottedVersions) {
  // The equality checks compare the optional itself with 0, so an unreadable version would fail
  // them. The ordered checks dereference it first, because an empty optional sorts below every
  // value and would pass as "less".
  EXPECT_EQ(compare_versions("0.17.0", "0.17.0"), 0);
  EXPECT_EQ(compare_versions("0.9", "0.9.0"), 0);
  // Parts compare as numbers: 9 is less than 10, while as text "0.10.0" would come before "0.9.0".
  EXPECT_LT(*compare_versions("0.9.0", "0.10.0"), 0);
  EXPECT_GT(*compare_versions("1.0.0", "0.99.99"), 0);
  EXPECT_EQ(compare_versions("0.x.0", "0.1.0"), std::nullopt);
}

TEST(Updater, FillsTheEndpointTemplate) {
  // The dash between {{target}} and {{arch}} belongs to the template, so the two values are
  // expected to be the halves of update_platform() around its dash.
  EXPECT_EQ(endpoint_url("https://u.example/latest.json?v={{current_version}}&t={{target}}-{{arch}}", "0.17.0"),
            "https://u.example/latest.json?v=0.17.0&t=" + std::string(update_platform()));
}

TEST(Updater, ChoosesTheBuildOfANewerVersionForThisPlatform) {
  const std::string manifest = R"({"version":"0.18.0","notes":"Faster.","pub_date":"2026-12-20T10:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://u.example/tamsel","signature":"c2ln"},
                 "windows-x86_64":{"url":"https://u.example/tamsel.exe","signature":"d2lu"}}})";
  // The result has two layers: the outer one fails when the manifest cannot be used, the inner one
  // is empty when there is nothing newer. That is why both are asserted before the fields are
  // read.
  const auto newer = choose_update(manifest, "0.17.0", "linux-x86_64");
  ASSERT_TRUE(newer);
  ASSERT_TRUE(newer->has_value());
  EXPECT_EQ((*newer)->version, "0.18.0");
  EXPECT_EQ((*newer)->url, "https://u.example/tamsel");
  // choose_update gets no key, so the signature is passed on as the manifest's text; checking it
  // is the work of a later step.
  EXPECT_EQ((*newer)->signature, "c2ln");
  EXPECT_EQ((*newer)->date, "2026-12-20T10:00:00Z");
  EXPECT_EQ((*newer)->notes, "Faster.");

  // The same or an older version is no update, whatever builds it lists.
  for (const char* running : {"0.18.0", "0.19.1"}) {
    const auto none = choose_update(manifest, running, "linux-x86_64");
    ASSERT_TRUE(none) << running;
    EXPECT_FALSE(none->has_value()) << running;
  }

  // A newer version without a build for this platform is a failure that says so.
  const auto other = choose_update(manifest, "0.17.0", "linux-aarch64");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message(), "the update manifest has no build for linux-aarch64");

  // In turn: no JSON at all, no version, a version that cannot be compared, and a build for the
  // asked platform that lacks its signature. Each must be an error rather than "no update", which
  // would hide a broken manifest.
  for (const char* bad : {"not json", R"({"platforms":{}})", R"({"version":"next","platforms":{}})",
                          R"({"version":"0.18.0","platforms":{"linux-x86_64":{"url":"https://u.example/t"}}})"}) {
    const auto refused = choose_update(bad, "0.17.0", "linux-x86_64");
    ASSERT_FALSE(refused) << bad;
    EXPECT_TRUE(refused.error().message().starts_with("the update manifest is not valid")) << bad;
  }
}

TEST(Updater, VerifiesMinisignSignatures) {
  const Signer signer;
  const std::string build = "#!/bin/sh\necho new version\n" + std::string(100'000, 'x');
  EXPECT_TRUE(verify_signature(build, signer.sign(build), signer.public_key()));
  EXPECT_TRUE(verify_signature(build, signer.sign(build, /*hashed=*/false), signer.public_key()));

  // A changed byte, a download cut short, a signature of another key, a damaged signature.
  std::string changed = build;
  // The script text takes the first 27 bytes, so byte 40 lies in the run of 'x' and the assignment
  // really changes it.
  changed[40] = 'y';
  const auto bad = verify_signature(changed, signer.sign(build), signer.public_key());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "the update's signature does not match the built-in key: it was not installed");
  EXPECT_FALSE(verify_signature(std::string_view(build).substr(0, build.size() / 2), signer.sign(build),
                                signer.public_key()));
  Signer other;
  other.key_id = signer.key_id;  // same id, other key: only the signature check can tell
  EXPECT_FALSE(verify_signature(build, other.sign(build), signer.public_key()));
  // A differing id gets its own message, unlike the case above, where the ids agree and the
  // mismatch shows only in the signature.
  Signer another_id;
  another_id.key_id = "abcdefgh";
  const auto foreign = verify_signature(build, another_id.sign(build), signer.public_key());
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().message(), "the update is signed with another key than the one built into this program");
  EXPECT_FALSE(verify_signature(build, "bm90IGEgc2lnbmF0dXJl", signer.public_key()));
  EXPECT_FALSE(verify_signature(build, signer.sign(build), "bm90IGEga2V5"));

  // The trusted comment is signed too: changing it fails the check.
  const auto file = signer.sign(build);
  // Decoded text is never longer than its base64 form, so the encoded size is room enough; the
  // real length is set afterwards.
  std::string text(file.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), file.data(), file.size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  text.resize(length);
  // The replacement has the same 11 characters, and the signature of the build itself stays
  // intact. Only the global signature over the trusted comment can expose the change.
  text.replace(text.find("file:tamsel"), 11, "file:TAMSEL");
  EXPECT_FALSE(verify_signature(build, base64(text), signer.public_key()));
}

// An update archive made here: each entry stored as is (so a test can find its bytes), a
// `link` entry recorded the way Unix writers record a symbolic link.
struct Entry {
  // The path as recorded in the archive, passed on unchanged, so a test can give sub-folders,
  // "..", absolute paths or backslashes.
  std::string name;
  // The file's contents or, for a link, the path it points to.
  std::string bytes;
  bool link = false;
};

std::string zip_of(const fs::path& scratch, const std::vector<Entry>& entries) {
  const fs::path file = scratch / "build.zip";
  // ZIP_EXCL makes zip_open fail on an existing file, and one test builds many archives in the
  // same scratch folder.
  fs::remove(file);
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  EXPECT_NE(zip, nullptr);
  for (const Entry& e : entries) {
    // libzip does not copy the buffer, and the final 0 leaves its ownership here. The bytes are
    // read only in zip_close, so `entries` must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, e.bytes.data(), e.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << e.name;
    zip_set_file_compression(zip, index, ZIP_CM_STORE, 0);
    // The upper 16 bits of the external attributes hold the Unix mode: a link with mode 0777 is
    // 0120777, or 0xA1FF, which gives 0xA1FF0000.
    if (e.link) zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
  }
  // Closing is what writes the archive to disk, so the file can be read back only after it.
  EXPECT_EQ(zip_close(zip), 0);
  return *platform::read_file(file);
}

// A program folder as installed: the executable and its library, old versions.
struct InstalledProgram {
  // Declared first because the paths below are built from it. Tests put scratch files directly in
  // this folder and not in "bin", so build.zip never shows up in names().
  test::TempDir dir;
  fs::path folder = dir.path() / "bin";
  fs::path executable = folder / "tamsel";
  fs::path library = folder / "libtamsel_desktop.so";

  InstalledProgram() {
    fs::create_directory(folder);
    test::write_file(executable, "old program");
    test::write_file(library, "old library");
    // The two modes differ on purpose: an install that gave both files one mode, or the default
    // one, would be noticed.
    fs::permissions(executable, fs::perms(0755));
    fs::permissions(library, fs::perms(0750));
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to compare with a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
  }
  void expect_old(const std::string& why) const {
    EXPECT_EQ(*platform::read_file(executable), "old program") << why;
    EXPECT_EQ(*platform::read_file(library), "old library") << why;
    // Comparing the complete list of names also catches a temporary or backup file left behind,
    // which the content checks would miss.
    EXPECT_EQ(names(), (std::vector<std::string>{"libtamsel_desktop.so", "tamsel"})) << why;
  }
};

const std::string kNewProgram = "#!/bin/sh\necho new program\n";
// The readable start lets a test find this entry inside a stored archive. The contents are 4011
// bytes long.
const std::string kNewLibrary = "new library" + std::string(4000, 'L');

TEST(Updater, InstallsBothFilesOfASignedArchiveAndKeepsTheirModes) {
  const Signer signer;
  InstalledProgram program;
  const std::string archive =
      zip_of(program.dir.path(), {{"tamsel", kNewProgram}, {"libtamsel_desktop.so", kNewLibrary}});
  const auto files = open_update(archive, signer.sign(archive), signer.public_key());
  ASSERT_TRUE(files) << files.error().message();
  ASSERT_TRUE(install_program(program.executable, *files));
  EXPECT_EQ(*platform::read_file(program.executable), kNewProgram);
  EXPECT_EQ(*platform::read_file(program.library), kNewLibrary);
  // The mask keeps just the permission bits, so the file type cannot disturb the comparison.
  EXPECT_EQ(fs::status(program.executable).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(program.library).permissions() & fs::perms::all, fs::perms(0750));
  // No temporary file and no old version is left beside them.
  EXPECT_EQ(program.names(), (std::vector<std::string>{"libtamsel_desktop.so", "tamsel"}));
}

TEST(Updater, RefusesArchivesThatAreNotExactlyTheProgramAndChangesNothing) {
  const Signer signer;
  Signer stranger;
  // With the same id the stranger's signature gets past the id comparison, so the message expected
  // below is the one for a signature mismatch.
  stranger.key_id = signer.key_id;
  InstalledProgram program;
  const fs::path scratch = program.dir.path();
  const Entry exe{"tamsel", kNewProgram};
  const Entry lib{"libtamsel_desktop.so", kNewLibrary};
  const std::string good = zip_of(scratch, {exe, lib});
  std::string flipped = good;
  // Turns the 'w' of "new" into 'W' in the stored library bytes. The archive's structure stays
  // whole, but the entry no longer matches its recorded checksum.
  flipped[flipped.find("new library") + 2] = 'W';
  struct Case {
    const char* what;
    std::string archive;
    std::string signature;  // empty: a good signature of `archive`
    // Compared as the start of the error text, so a case may leave out the end of the message.
    std::string message;
  };
  // Most cases carry a good signature of their own bytes, so that the archive checks have to
  // refuse them. The same half archive appears twice for this reason: signed as it is, it is
  // "damaged"; with the signature of the full archive, it already fails the signature check.
  const std::vector<Case> cases = {
      {"no library", zip_of(scratch, {exe}), "", "the update archive has no libtamsel_desktop.so: it was not installed"},
      {"no executable", zip_of(scratch, {lib}), "", "the update archive has no tamsel"},
      {"an extra file", zip_of(scratch, {exe, lib, {"README", "hi"}}), "",
       "the update archive holds README, which is not one of the program's files"},
      {"a sub-folder", zip_of(scratch, {{"bin/tamsel", kNewProgram}, lib}), "",
       "the update archive holds bin/tamsel, which is not one of the program's files"},
      {"a path out of the folder", zip_of(scratch, {exe, lib, {"../tamsel", "x"}}), "",
       "the update archive holds a path that leaves the program's folder (../tamsel)"},
      {"a backslash path out", zip_of(scratch, {exe, lib, {"..\\evil", "x"}}), "",
       "the update archive holds a path that leaves the program's folder"},
      {"an absolute path", zip_of(scratch, {{"/tmp/tamsel", kNewProgram}, lib}), "",
       "the update archive holds a path that leaves the program's folder (/tmp/tamsel)"},
      {"a link", zip_of(scratch, {{"tamsel", "/bin/sh", true}, lib}), "",
       "the update archive holds tamsel as a link or a folder, not a file"},
      {"cut short, signed so", good.substr(0, good.size() / 2), "", "the update archive is damaged"},
      {"a changed byte, signed so", flipped, "", "the update archive is damaged"},
      {"not an archive", "#!/bin/sh\necho a bare program\n", "", "the update archive is damaged"},
      {"cut short in the download", good.substr(0, good.size() / 2), signer.sign(good),
       "the update's signature does not match the built-in key"},
      {"a stranger's signature", good, stranger.sign(good), "the update's signature does not match the built-in key"},
  };
  // One installed program serves all the cases, and its files are compared after each one, so a
  // change is reported with the case that caused it.
  for (const Case& c : cases) {
    const auto files = open_update(c.archive, c.signature.empty() ? signer.sign(c.archive) : c.signature,
                                   signer.public_key());
    ASSERT_FALSE(files) << c.what;
    EXPECT_TRUE(files.error().message().starts_with(c.message)) << c.what << ": " << files.error().message();
    program.expect_old(c.what);
  }
}

TEST(Updater, PutsTheReplacedFilesBackWhenALaterOneCannotBeReplaced) {
  InstalledProgram program;
  // The library's place holds a folder with something in it: the executable is replaced
  // first, then the library cannot be, and the executable must come back.
  fs::remove(program.library);
  fs::create_directory(program.library);
  // A file cannot be renamed over a folder, and a plain remove fails while the folder has
  // contents. This makes the failure certain even for the superuser.
  test::write_file(program.library / "keep", "kept");
  // ProgramFiles is filled in directly because install_program takes files that are already
  // opened; no signature or archive plays a part here.
  const auto done = install_program(program.executable, ProgramFiles{kNewProgram, kNewLibrary});
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().message().starts_with("cannot install the update: ")) << done.error().message();
  EXPECT_TRUE(done.error().message().ends_with("; the installed program was left as it was")) << done.error().message();
  EXPECT_EQ(*platform::read_file(program.executable), "old program");
  EXPECT_EQ(*platform::read_file(program.library / "keep"), "kept");
  // The folder still bears the library's name, so the list equals the usual one and would show any
  // copy set aside during the attempt.
  EXPECT_EQ(program.names(), (std::vector<std::string>{"libtamsel_desktop.so", "tamsel"}));
}

TEST(Updater, RefusesAFolderItCannotWriteAndLeavesTheProgram) {
  InstalledProgram program;
  // Without the write bit no entry can be created, renamed or removed in the folder, though its
  // files can still be read.
  fs::permissions(program.folder, fs::perms(0555));
  // The superuser writes anywhere: the install is tried by a child that gave up its rights.
  int pipe_fds[2];
  // The child works on a copy of this process's memory, so its result text has to come back
  // through a pipe.
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on each path. A normal return would run the destructors and the
  // rest of the test run a second time, and would delete the folder the parent still uses.
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The group goes first, because a process that has given up the superuser's id may no longer
    // change its group. Status 2 tells a failed change of user from an install result.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    const auto result = install_program(program.executable, ProgramFiles{kNewProgram, kNewLibrary});
    const std::string text = result ? std::string("installed") : result.error().message();
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string message;
  char buffer[512];
  // read gives 0 only when no write end is open any more, so the parent has to close its own copy
  // before this loop or it would wait forever.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Done before the assertion, which would leave the test at once: the folder must be writable
  // again for its contents to be deleted.
  fs::permissions(program.folder, fs::perms(0755));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(message.starts_with("cannot install the update: the folder " + program.folder.string() +
                                  " is not writable"))
      << message;
  program.expect_old("a folder it cannot write");
}

TEST(Updater, FetchesOnlyOverHttps) {
  const FetchOptions options{.timeout = std::chrono::milliseconds(2000)};
  for (const char* url : {"http://u.example/latest.json", "ftp://u.example/x", "file:///etc/passwd",
                          "http://127.0.0.1:1/latest.json", "http://127.0.0.1.example.com/x"}) {
    const auto refused = fetch(url, options);
    ASSERT_FALSE(refused) << url;
    EXPECT_TRUE(refused.error().payload().starts_with("refusing to fetch")) << url;
  }
  FetchOptions loopback = options;
  loopback.allow_loopback_http = true;
  // The host only begins like the loopback address and is really a name under example.com, so a
  // comparison by prefix would wrongly accept it even with the permission given.
  EXPECT_TRUE(fetch("http://127.0.0.1.example.com/x", loopback).error().payload().starts_with("refusing to fetch"));
}

TEST(Updater, AnUpdaterWithoutEndpointOrKeyContactsNothing) {
  Updater updater(updater_settings(nlohmann::json{{"endpoints", nlohmann::json::array()}, {"pubkey", ""}}, "0.17.0",
                                   "/nonexistent/tamsel"));
  EXPECT_FALSE(updater.available());
  const auto checked = updater.check({});
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "updates are not available in this build");
  // Installing without a successful check before it must fail as well.
  EXPECT_FALSE(updater.install());
}

TEST(Updater, TheTestSwitchTakesOnlyAnEndpointOnThisMachine) {
  shell::ApplicationContext context = shell::build_generated_context(shell::embedded_assets());
  // These are, in turn, a remote host, a remote host with a port, a name that merely begins like
  // the loopback address, a user part before the host, and a loopback address without a port.
  for (const char* far : {"https://u.example", "http://u.example:80", "http://127.0.0.1.example.com:1",
                          "http://user@127.0.0.1:1", "http://127.0.0.1"}) {
    EXPECT_FALSE(shell::use_test_updater(context, far, "key", "/tmp/t")) << far;
  }
  ASSERT_TRUE(shell::use_test_updater(context, "http://127.0.0.1:4321/", "key", "/tmp/t"));
  // The installed path passed here differs from the "/tmp/t" of the switch, so the check below
  // shows that the switch's path wins.
  const UpdaterSettings settings = updater_settings(context.config.plugins["updater"], "0.17.0", "/usr/bin/tamsel");
  // The slash at the end of the given address is not doubled, and the placeholders stay unfilled,
  // as endpoint_url takes them.
  EXPECT_EQ(settings.endpoint,
            "http://127.0.0.1:4321/products/tamsel-skeld/channels/stable/latest.json?v={{current_version}}&t={{target}}-{{arch}}");
  EXPECT_EQ(settings.public_key, "key");
  EXPECT_EQ(settings.installed, "/tmp/t");
  EXPECT_TRUE(settings.allow_loopback_http);
}

}  // namespace
}  // namespace tamsel::updates
