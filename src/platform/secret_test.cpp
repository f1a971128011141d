#include "platform/secret.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::platform {
namespace {

namespace fs = std::filesystem;

TEST(SecretTest, ProtectAndUnprotect) {
  test::TempDir tmp;
  const SecretBox box(tmp.path());
  const std::string token(64, 'a');
  for (const std::string& plain : {token, std::string(), std::string("x\0y\n", 4)}) {
    auto sealed = box.protect(plain);
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_TRUE(SecretBox::is_protected(*sealed));
    if (!plain.empty()) {
      EXPECT_EQ(sealed->find(plain), std::string::npos);
    }
    auto back = SecretBox(tmp.path()).unprotect(*sealed);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, plain);
  }
  // A fresh nonce each time.
  EXPECT_NE(*box.protect(token), *box.protect(token));
  EXPECT_FALSE(SecretBox::is_protected(token));

  struct stat st {};
  ASSERT_EQ(::stat(box.key_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
}

TEST(SecretTest, RefusesWhatItCannotOpen) {
  test::TempDir tmp;
  const SecretBox box(tmp.path());
  const std::string plain = "the-secret-token";
  const std::string sealed = *box.protect(plain);

  std::string tampered = sealed;
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  const std::string cases[] = {plain, "enc:v1:not base64!", "enc:v1:", "enc:v1:AAAA", tampered};
  for (const std::string& text : cases) {
    auto r = box.unprotect(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message().find(plain), std::string::npos);
  }

  // Another user's key (here: a key made afresh) does not open it; no key at all neither.
  fs::remove(box.key_file());
  EXPECT_FALSE(box.unprotect(sealed));
  EXPECT_FALSE(fs::exists(box.key_file())) << "reading must not make a key";
  ASSERT_TRUE(box.protect("other"));
  EXPECT_FALSE(box.unprotect(sealed));
  // A damaged key file is refused, not replaced.
  test::write_file(box.key_file(), "short");
  EXPECT_FALSE(box.protect("x"));
  EXPECT_EQ(*read_file(box.key_file()), "short");
}

TEST(SecretTest, OnlyAPrivateFolderGetsAKey) {
  test::TempDir tmp;
  const fs::path wide = tmp.path() / "wide";
  fs::create_directory(wide);
  fs::permissions(wide, fs::perms(0777));
  ASSERT_TRUE(SecretBox(wide).protect("x"));
  EXPECT_EQ(test::mode_of(wide), 0700u) << "made private before the key went in";

  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const fs::path foreign = tmp.path() / "foreign";
  fs::create_directory(foreign);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  fs::permissions(foreign, fs::perms(0777));
  auto refused = SecretBox(foreign).protect("x");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("belongs to another user"), std::string::npos);
  EXPECT_FALSE(fs::exists(foreign / SecretBox::kKeyFileName));
  // A key planted there beforehand is not used either.
  test::write_file(foreign / SecretBox::kKeyFileName, std::string(32, 'k'));
  EXPECT_FALSE(SecretBox(foreign).protect("x"));
}

TEST(SecretTest, RacingFirstUsesAgreeOnOneKey) {
  test::TempDir tmp;
  std::vector<std::string> sealed(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    threads.emplace_back([&, i] {
      auto r = SecretBox(tmp.path()).protect("t" + std::to_string(i));
      if (r) sealed[i] = *r;
    });
  }
  for (auto& t : threads) t.join();
  const SecretBox box(tmp.path());
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    auto back = box.unprotect(sealed[i]);
    ASSERT_TRUE(back) << i << ": " << (back ? "" : back.error().message());
    EXPECT_EQ(*back, "t" + std::to_string(i));
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) ++files;
  EXPECT_EQ(files, 1u) << "no temporary files left behind";
}

}  // namespace
}  // namespace tamsel::platform
