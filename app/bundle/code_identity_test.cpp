/*
 * Checks which paths name a signing team, using real bundles signed with a key made for the test.
 * Three bundles start out the same, two are signed, and one of those is then altered; the table
 * asks about each folder and the files inside it. The last test asks about the running test
 * program instead.
 */
#include "app/bundle/code_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/bundle/build_identity.h"
#include "codesig/bundle_sign.h"
#include "codesig/team.h"
#include "codesig/test_bundle.h"
#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;

// A bundle signed by a fresh key names that key's team, asked of the
// folder or of either of its programs; an unsigned bundle and a signed one
// changed since name none.
TEST(CodeIdentityTest, OnlyABundleThatVerifiesNamesItsTeam) {
  files::testing::TempDir tmp;
  const fs::path signedApp = fs::path(tmp.path()) / "Signed.app";
  const fs::path unsignedApp = fs::path(tmp.path()) / "Unsigned.app";
  const fs::path changedApp = fs::path(tmp.path()) / "Changed.app";
  const codesig::KeyPair key = codesig::NewKeyPair();
  for (const fs::path& app : {signedApp, unsignedApp, changedApp}) {
    codesig::testing::MakeBundle(app.string());
  }
  for (const fs::path& app : {signedApp, changedApp}) {
    auto made = codesig::SignBundle(app.string(), key);
    ASSERT_TRUE(made) << made.error().message();
  }
  // Appending a byte after signing makes the program differ from what was signed, so this has to
  // come after the loop above.
  std::ofstream(changedApp / "Contents/MacOS/Brevane", std::ios::app) << "#";

  const std::string team = codesig::TeamOf(key.Public);
  struct Case {
    fs::path at;
    std::optional<std::string> want;
  };
  // Info.plist lies in a bundle that verifies, yet it is neither the bundle folder nor one of its
  // programs, so it names no team. In the changed bundle the helper itself is untouched, but it
  // loses its team along with the whole bundle.
  const Case cases[] = {
      {signedApp, team},
      {signedApp / "Contents/MacOS/Brevane", team},
      {signedApp / "Contents/Helpers/brevane", team},
      {signedApp / "Contents/Info.plist", std::nullopt},
      {unsignedApp, std::nullopt},
      {unsignedApp / "Contents/MacOS/Brevane", std::nullopt},
      {changedApp, std::nullopt},
      {changedApp / "Contents/Helpers/brevane", std::nullopt},
      {fs::path(tmp.path()) / "Missing.app", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildIdentity::team(c.at), c.want) << c.at;
  }
  // The 7 must not show up in the result, as a team takes precedence over the inode.
  EXPECT_EQ(BuildIdentity::make(BuildIdentity::team(signedApp), 7),
            "team:" + team);
}

TEST(CodeIdentityTest, ThisTestProgramIsItsOwnUnsignedCode) {
  const std::optional<BuildIdentity::StaticCode> own = BuildIdentity::ownCode();
  ASSERT_TRUE(own);
  // The path is the link's target, not /proc/self/exe itself.
  EXPECT_EQ(own->path, fs::read_symlink("/proc/self/exe"));
  EXPECT_FALSE(BuildIdentity::ownTeam());
}

}  // namespace
}  // namespace brevane::kit
