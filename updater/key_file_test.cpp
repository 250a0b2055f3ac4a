#include "updater/key_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/temp_dir_for_test.h"

namespace brevane::updater {
namespace {

TEST(KeyFile, MadeKeysReadBackAndSign) {
  files::testing::TempDir dir;
  const std::string path = dir.path() + "/release.pem";
  auto made = NewKeyFile(path);
  ASSERT_TRUE(made) << made.error().message();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto read = ReadKeyFile(path);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->Public, made->Public);
  const auto sig = codesig::Sign(*read, "message");
  EXPECT_TRUE(codesig::VerifySignature(
      made->Public, "message",
      std::string_view(reinterpret_cast<const char*>(sig.data()), sig.size())));
  EXPECT_FALSE(NewKeyFile(path));  // never overwrites a key

  files::testing::WriteText(dir.path() + "/junk.pem", "not a key");
  EXPECT_FALSE(ReadKeyFile(dir.path() + "/junk.pem"));
}

// The key configure made for this build tree (openssl's file) is the key
// whose public half the app embeds.
TEST(KeyFile, TheThrowAwayKeyMatchesTheEmbeddedOne) {
  if (std::string(BREVANE_TEST_PUBLIC_KEY).empty()) {
    GTEST_SKIP() << "built with a release key";
  }
  auto key = ReadKeyFile(BREVANE_TEST_KEY_FILE);
  ASSERT_TRUE(key) << key.error().message();
  EXPECT_EQ(codesig::EncodeBase64(key->Public), BREVANE_TEST_PUBLIC_KEY);
}

}  // namespace
}  // namespace brevane::updater
