#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>

namespace tamsel::platform {
namespace {

TEST(PlatformRandom, BytesFillTheWholeBufferAndDiffer) {
  std::array<unsigned char, 64> a{};
  std::array<unsigned char, 64> b{};
  ASSERT_TRUE(random_bytes(a).has_value());
  ASSERT_TRUE(random_bytes(b).has_value());
  EXPECT_NE(a, b);
  EXPECT_TRUE(random_bytes(std::span<unsigned char>()).has_value());
}

TEST(PlatformRandom, UuidV4HasTheVersionAndVariantAndDoesNotRepeat) {
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const Result<std::string> id = random_uuid_v4();
    ASSERT_TRUE(id.has_value()) << id.error();
    EXPECT_TRUE(std::regex_match(*id, shape)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace tamsel::platform
