/*
 * Runs the signature checks on small bundles built in temporary folders and signed with keys made
 * on the spot. The first test reads the requirement of a program in a signed, an unsigned and a
 * patched bundle. The second builds one fresh bundle per table row, alters it, and compares the
 * exact error of check; gate and text are then tried on plain strings.
 */
#include "app/update/update_signature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "codesig/bundle_sign.h"
#include "codesig/team.h"
#include "codesig/test_bundle.h"
#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;
using codesig::testing::MakeBundle;
using codesig::testing::PutFile;
using files::testing::TempDir;

TEST(UpdateSignature, TheRunningAppsRequirementIsItsKey) {
  TempDir dir;
  const auto key = codesig::NewKeyPair();
  MakeBundle(dir.path() + "/Signed.app");
  ASSERT_TRUE(codesig::SignBundle(dir.path() + "/Signed.app", key));
  MakeBundle(dir.path() + "/Dev.app");

  auto own = UpdateSignature::requirementOf(
      dir.path() + "/Signed.app/Contents/MacOS/Brevane");
  ASSERT_TRUE(own);
  EXPECT_EQ(*own, codesig::RequirementOf(key.Public));
  // An unsigned bundle is a success that holds no requirement, so the result and the optional
  // inside it are tested separately.
  auto dev = UpdateSignature::requirementOf(dir.path() +
                                            "/Dev.app/Contents/MacOS/Brevane");
  ASSERT_TRUE(dev);
  EXPECT_EQ(*dev, std::nullopt);

  // The program is overwritten after signing, so its bytes no longer match what was signed. The
  // same path that gave a key above must now give an error, not an empty requirement that would
  // pass for a development build.
  PutFile(dir.path() + "/Signed.app/Contents/MacOS/Brevane", "patched", 0755);
  auto broken = UpdateSignature::requirementOf(
      dir.path() + "/Signed.app/Contents/MacOS/Brevane");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), UpdateError::verification(
                                "couldn't read this app's own signature"));
  // The test program itself is not in a bundle: a development build.
  auto self = UpdateSignature::ownRequirement();
  ASSERT_TRUE(self);
  EXPECT_EQ(*self, std::nullopt);
}

TEST(UpdateSignature, ACopyMustBeSignedByTheSameKey) {
  const auto key = codesig::NewKeyPair();
  const std::string req = codesig::RequirementOf(key.Public);
  // make alters the unsigned bundle at app in place; an empty error means that check must succeed.
  struct Case {
    const char* name;
    std::function<void(const std::string& app)> make;
    std::optional<std::string> requirement;
    std::string error;
  };
  const Case cases[] = {
      {"same key", [&](auto& app) { (void)codesig::SignBundle(app, key); }, req,
       ""},
      {"no requirement: nothing read", [](auto& app) { fs::remove_all(app); },
       std::nullopt, ""},
      {"other key",
       [](auto& app) { (void)codesig::SignBundle(app, codesig::NewKeyPair()); },
       req, "the update isn't signed by this app's developer"},
      {"unsigned", [](auto&) {}, req, "the update's signature can't be read"},
      {"damaged manifest",
       [&](auto& app) {
         (void)codesig::SignBundle(app, key);
         // The bundle was signed properly first, so only the manifest is at fault; the error is
         // the same as for a bundle never signed.
         PutFile(app + "/Contents/Signature/manifest", "garbage\n");
       },
       req, "the update's signature can't be read"},
      {"changed after signing",
       [&](auto& app) {
         (void)codesig::SignBundle(app, key);
         PutFile(app + "/Contents/Info.plist", "changed");
       },
       req,
       "the update's signature isn't valid (changed entry "
       "\"Contents/Info.plist\")"},
      {"other key, changed after signing: the key decides",
       [](auto& app) {
         (void)codesig::SignBundle(app, codesig::NewKeyPair());
         // Two things are wrong here, the key and a file. The expected text pins which one is
         // reported: the foreign key, not the changed entry.
         PutFile(app + "/Contents/Info.plist", "changed");
       },
       req, "the update isn't signed by this app's developer"},
      {"a file also named outside the bundle",
       [&](auto& app) {
         (void)codesig::SignBundle(app, key);
         // The link lands beside the bundle, in the row's temporary folder. No byte inside the
         // bundle changes, but Info.plist now has two names, and that alone must fail the check.
         fs::create_hard_link(app + "/Contents/Info.plist",
                              app + "/../outside");
       },
       req,
       "the update's signature isn't valid (Contents/Info.plist: a file with "
       "more than one link)"},
  };
  for (const Case& c : cases) {
    // A new folder for each row keeps one row's damage away from the next.
    TempDir dir;
    const std::string app = dir.path() + "/Brevane.app";
    MakeBundle(app);
    c.make(app);
    auto r = UpdateSignature::check(app, c.requirement);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on a success.
      EXPECT_TRUE(r) << c.name << ": " << r.error().description();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), UpdateError::verification(c.error)) << c.name;
    }
  }
  EXPECT_EQ(UpdateSignature::gate(req), req);
  EXPECT_EQ(UpdateSignature::gate(std::string("anchor apple generic")),
            std::nullopt);
  EXPECT_EQ(UpdateSignature::text(""), std::nullopt);
}

}  // namespace
}  // namespace brevane::kit
