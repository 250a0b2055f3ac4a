/*
 * Signs small bundles in temporary folders, then checks what verifying and signing accept and
 * which error each refusal gives. Tests on the shared fixture start from a bundle that is already
 * signed and alter it or a copy of it, so a refusal can be traced to one change. Others build
 * their own bundle, or use none, for the signer's refusals, the mode rule and the search for a
 * program's bundle. The hook called after each file is read lets two tests change the tree in the
 * middle of a verification.
 */
#include "codesig/bundle_verify.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "codesig/bundle_sign.h"
#include "codesig/bundle_tree.h"
#include "codesig/running_bundle.h"
#include "codesig/team.h"
#include "codesig/test_bundle.h"
#include "files/temp_dir_for_test.h"

namespace brevane::codesig {
namespace {

namespace fs = std::filesystem;
using files::testing::ReadText;
using files::testing::TempDir;
using testing::MakeBundle;
using testing::PutFile;

// Every test gets its own folder, bundle and random key pair, so expected teams and keys are
// computed from key_ and not written out as fixed text.
class BundleTest : public ::testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so no test runs on a bundle that
  // was not signed.
  void SetUp() override {
    app_ = dir_.path() + "/Brevane.app";
    MakeBundle(app_);
    auto signed_ok = SignBundle(app_, key_);
    ASSERT_TRUE(signed_ok) << signed_ok.error().message();
  }
  TempDir dir_;
  std::string app_;
  KeyPair key_ = NewKeyPair();
};

TEST_F(BundleTest, SignedBundleVerifiesWithItsKeysTeam) {
  auto sig = VerifyBundle(app_);
  ASSERT_TRUE(sig) << sig.error().message();
  EXPECT_EQ(sig->key, key_.Public);
  EXPECT_TRUE(std::regex_match(sig->team, std::regex("^[A-Z0-9]{10}$")));
  EXPECT_EQ(sig->team, TeamOf(key_.Public));
  EXPECT_NE(sig->team, TeamOf(NewKeyPair().Public));
  EXPECT_EQ(KeyOfRequirement(sig->requirement), key_.Public);
  // Signing again gives the same manifest: one bundle, one text.
  const std::string first = ReadText(app_ + "/" + kManifestPath);
  // The first manifest and signature are already on disk during this second run, so equal text
  // also shows that they do not feed into the new manifest.
  ASSERT_TRUE(SignBundle(app_, key_));
  EXPECT_EQ(ReadText(app_ + "/" + kManifestPath), first);
}

TEST_F(BundleTest, RefusesEveryChangeAfterSigning) {
  using Change = std::function<void(const std::string& c)>;
  // The change gets the path of the copy's Contents folder, not of the bundle. The error is only
  // the start of the expected message, so "changed entry" alone leaves the path open.
  struct Case {
    const char* name;
    Change change;
    const char* error;
  };
  const Case cases[] = {
      {"same size, other bytes",
       [](auto& c) {
         PutFile(c + "/Helpers/brevane", std::string(5000, 'f'), 0755);
       },
       "changed entry \"Contents/Helpers/brevane\""},
      {"one byte more",
       [](auto& c) {
         PutFile(c + "/Helpers/brevane", std::string(5001, 'e'), 0755);
       },
       "changed entry"},
      {"extra file", [](auto& c) { PutFile(c + "/MacOS/extra", "x"); },
       "extra entry \"Contents/MacOS/extra\""},
      {"extra file beside the manifest",
       [](auto& c) { PutFile(c + "/Signature/other", "x"); }, "extra entry"},
      {"missing file", [](auto& c) { fs::remove(c + "/MacOS/Brevane"); },
       "missing entry \"Contents/MacOS/Brevane\""},
      {"made executable",
       [](auto& c) { ::chmod((c + "/Info.plist").c_str(), 0755); },
       "changed entry"},
      {"writable by others",
       [](auto& c) { ::chmod((c + "/MacOS").c_str(), 0757); }, "changed entry"},
      {"setuid",
       [](auto& c) { ::chmod((c + "/MacOS/Brevane").c_str(), 04755); },
       "changed entry"},
      {"file replaced by a link",
       [](auto& c) {
         // The name must be free before a link can be made there. The new target stays inside the
         // bundle, so the refusal is due to the changed kind of entry, not to where the link
         // leads.
         fs::remove(c + "/Helpers/brevane");
         fs::create_symlink("../MacOS/Brevane", c + "/Helpers/brevane");
       },
       "changed entry"},
      {"link retargeted",
       [](auto& c) {
         // This target is inside the bundle too; it is refused because a link's target must be
         // exactly the listed one.
         fs::remove(c + "/Resources/link");
         fs::create_symlink("../Helpers/brevane", c + "/Resources/link");
       },
       "changed entry"},
      {"manifest edited",
       [](auto& c) {
         // Both texts are 8 characters long, so the manifest keeps its length and form and only
         // the signature can give the edit away. If "build 12" were not found, replace would
         // throw.
         std::string m = ReadText(c + "/Signature/manifest");
         m.replace(m.find("build 12"), 8, "build 13");
         PutFile(c + "/Signature/manifest", m);
       },
       "manifest signature does not match its key"},
      {"signed by another key",
       [](auto& c) {
         // The new signature is valid for these bytes, but under a key other than the one the
         // manifest still names.
         const std::string m = ReadText(c + "/Signature/manifest");
         const auto sig = Sign(NewKeyPair(), m);
         PutFile(c + "/Signature/manifest.sig",
                 std::string(sig.begin(), sig.end()));
       },
       "manifest signature does not match its key"},
      {"signature missing",
       [](auto& c) { fs::remove(c + "/Signature/manifest.sig"); },
       "the manifest has no signature"},
      {"Info.plist of another release, manifest re-signed",
       [this](auto& c) {
         // This case rebuilds the entries and signs again with the right key, so tree and
         // signature agree. The manifest's identity lines still tell of the earlier release, which
         // leaves the comparison with Info.plist as the check that must refuse.
         PutFile(c + "/Info.plist",
                 testing::InfoPlist("app.brevane", "1.3", "13"));
         auto m = ParseManifest(ReadText(c + "/Signature/manifest"));
         // An assertion in a lambda leaves only the lambda; the loop below would still go on to
         // verify the copy.
         ASSERT_TRUE(m);
         auto tree = ReadTree(c + "/..", true);
         ASSERT_TRUE(tree);
         m->entries = *tree;
         const std::string text = EncodeManifest(*m);
         PutFile(c + "/Signature/manifest", text);
         // Signing comes after encoding because the signature covers the exact text written to
         // disk.
         const auto sig = Sign(key_, text);
         PutFile(c + "/Signature/manifest.sig",
                 std::string(sig.begin(), sig.end()));
       },
       "Info.plist says"},
  };
  for (const Case& k : cases) {
    TempDir scratch;
    const std::string copy = scratch.path() + "/Brevane.app";
    // Links must be copied as links; followed, they would arrive as files and differ from the
    // manifest before any change was made.
    fs::copy(app_, copy,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The untouched copy has to verify first, so that the refusal below can come only from the
    // change.
    ASSERT_TRUE(VerifyBundle(copy)) << k.name;
    k.change(copy + "/Contents");
    auto sig = VerifyBundle(copy);
    ASSERT_FALSE(sig) << k.name;
    EXPECT_TRUE(sig.error().message().starts_with(k.error))
        << k.name << ": " << sig.error().message();
  }
}

TEST_F(BundleTest, StricterUmaskStillVerifies) {
  ::chmod((app_ + "/Contents/MacOS/Brevane").c_str(), 0700);
  ::chmod((app_ + "/Contents/Info.plist").c_str(), 0600);
  EXPECT_TRUE(VerifyBundle(app_));
}

TEST(BundleModes, UmaskMayOnlyTakeBitsAway) {
  struct Case {
    std::uint32_t listed, found;
    bool ok;
  };
  // Taking 0755 as listed, 0750 only loses bits for others and passes, while 0775 gains group
  // write and fails. 0655 fails although it has fewer bits, because the owner's 7 became 6. The
  // last two rows add setuid and sticky.
  const Case cases[] = {
      {0755, 0755, true},  {0755, 0700, true},   {0755, 0750, true},
      {0755, 0757, false}, {0755, 0775, false},  {0755, 0655, false},
      {0644, 0744, false}, {0755, 04755, false}, {0755, 01755, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ModeMatches(c.listed, c.found), c.ok)
        << std::oct << c.listed << " " << c.found;
  }
}

TEST(BundleSigning, RefusesWhatAVerifiedBundleMayNotHold) {
  struct Case {
    const char* name;
    std::function<void(const std::string& app)> change;
    const char* error;
  };
  const Case cases[] = {
      {"link out of the bundle",
       [](auto& app) {
         // Counted from Contents/Resources, the first step up reaches Contents, the second the
         // bundle folder and the third the folder above it.
         fs::create_symlink("../../..", app + "/Contents/Resources/up");
       },
       "\"Contents/Resources/up\" links outside the bundle"},
      {"absolute link",
       [](auto& app) {
         fs::create_symlink("/etc", app + "/Contents/Resources/abs");
       },
       "\"Contents/Resources/abs\" links outside the bundle"},
      {"setuid program",
       [](auto& app) {
         ::chmod((app + "/Contents/MacOS/Brevane").c_str(), 04755);
       },
       "\"Contents/MacOS/Brevane\" has a setuid or setgid bit"},
      {"named pipe",
       [](auto& app) { ::mkfifo((app + "/Contents/pipe").c_str(), 0644); },
       "Contents/pipe: not a file, folder or link"},
      {"a chain of links that ends above the bundle",
       [](auto& app) {
         // Read as plain text, "h/.." cancels out and the rest climbs from Resources to Contents
         // to the bundle, which looks allowed. Followed for real, h leads to Contents/Helpers, and
         // three steps up from there pass Contents and the bundle and end outside. Links on the
         // way must therefore be resolved, not shortened as text.
         fs::create_symlink("../Helpers", app + "/Contents/Resources/h");
         fs::create_symlink("h/../../..", app + "/Contents/Resources/chain");
       },
       "\"Contents/Resources/chain\" links outside the bundle"},
      {"a hard link",
       [](auto& app) {
         // Both names now have a link count of two, though both lie inside the bundle; the message
         // names Info.plist, not the added name.
         fs::create_hard_link(app + "/Contents/Info.plist",
                              app + "/Contents/Resources/plist");
       },
       "Contents/Info.plist: a file with more than one link"},
      {"a second manifest",
       [](auto& app) { PutFile(app + "/Contents/Signature/manifest2", "x"); },
       "\"Contents/Signature/manifest2\" is in the signature folder, which "
       "holds only the manifest and its signature"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string app = dir.path() + "/Brevane.app";
    MakeBundle(app);
    c.change(app);
    auto m = SignBundle(app, NewKeyPair());
    ASSERT_FALSE(m) << c.name;
    // The whole message is compared here, unlike the prefix test used for verification.
    EXPECT_EQ(m.error().message(), c.error) << c.name;
  }
}

// The copy made while verifying holds the bytes that were hashed: a file
// replaced once read changes nothing in it, and the copy verifies alone.
TEST_F(BundleTest, TheCopyHoldsTheBytesThatWereVerified) {
  const std::string helper = app_ + "/Contents/Helpers/brevane";
  const std::string signed_bytes = ReadText(helper);
  const std::string copy = dir_.path() + "/copy.app";
  VerifyOptions options{.signer = key_.Public, .copy_to = copy};
  // The rename puts a new file under the old name and leaves the one already read untouched. The
  // ".new" name is gone before the hook returns, so it cannot count as an extra entry.
  options.after_file = [&](const std::string& path) {
    if (path != "Contents/Helpers/brevane") return;
    PutFile(helper + ".new", "replaced after it was read", 0755);
    fs::rename(helper + ".new", helper);
  };
  auto sig = VerifyBundle(app_, options);
  ASSERT_TRUE(sig) << sig.error().message();
  EXPECT_EQ(ReadText(copy + "/Contents/Helpers/brevane"), signed_bytes);
  EXPECT_EQ(ReadText(copy + "/" + kManifestPath),
            ReadText(app_ + "/" + kManifestPath));
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // A result of 0700 would mean that the copy never took over the bundle's own mode.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  auto alone = VerifyBundle(copy);
  ASSERT_TRUE(alone) << alone.error().message();
  EXPECT_EQ(alone->key, key_.Public);
  EXPECT_FALSE(VerifyBundle(app_));  // the original did change
}

TEST_F(BundleTest, AFailedCopyLeavesNothing) {
  const std::string copy = dir_.path() + "/copy.app";
  VerifyOptions options{.copy_to = copy};
  options.after_file = [&](const std::string& path) {
    // This relies on Helpers/brevane being read before MacOS/Brevane: the copy has begun when the
    // second file changes, so there is something to remove.
    if (path == "Contents/Helpers/brevane") {
      PutFile(app_ + "/Contents/MacOS/Brevane", "#!/bin/sh\nexit 1\n", 0755);
    }
  };
  auto sig = VerifyBundle(app_, options);
  ASSERT_FALSE(sig);
  EXPECT_EQ(sig.error().message(), "changed entry \"Contents/MacOS/Brevane\"");
  // The status of the path itself is asked for, so even a dangling link left there would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(copy)));
}

// A bundle of another signer is refused for its key alone, before its tree
// is walked: neither its size nor its names reach the refusal.
TEST_F(BundleTest, AnotherSignerIsRefusedBeforeTheTreeIsRead) {
  // The extra file makes the tree wrong as well, so the error shows which check came first. With
  // the right signer, below, the same file is what gets reported.
  PutFile(app_ + "/Contents/Resources/" + std::string(250, 'n'), "extra");
  const KeyPair other = NewKeyPair();
  auto sig = VerifyBundle(app_, {.signer = other.Public});
  ASSERT_FALSE(sig);
  EXPECT_TRUE(sig.error().Is(ErrOtherSigner()));
  EXPECT_EQ(sig.error().message(),
            "signed by another key (team " + TeamOf(key_.Public) + ")");
  auto own = VerifyBundle(app_, {.signer = key_.Public});
  ASSERT_FALSE(own);
  EXPECT_TRUE(own.error().message().starts_with("extra entry \"Contents/"))
      << own.error().message();
}

TEST_F(BundleTest, BundlesBeingInstalledHoldNoHardLinks) {
  TempDir elsewhere;
  const std::string outside = elsewhere.path() + "/outside";
  // The text must equal what the bundle already holds under the name replaced below, or the first
  // verification would fail on changed bytes.
  PutFile(outside, "odd name");
  const std::string inside =
      app_ + "/Contents/Resources/name with blank\n%.txt";
  fs::remove(inside);
  fs::create_hard_link(outside, inside);
  EXPECT_TRUE(VerifyBundle(app_));  // the same bytes, as a running app
  auto sig = VerifyBundle(app_, {.single_links = true});
  ASSERT_FALSE(sig);
  EXPECT_EQ(sig.error().message(),
            "Contents/Resources/name with blank\n%.txt: a file with more than "
            "one link");
}

TEST_F(BundleTest, UnsignedBundleIsNotSigned) {
  TempDir dir;
  MakeBundle(dir.path() + "/Plain.app");
  auto sig = VerifyBundle(dir.path() + "/Plain.app");
  ASSERT_FALSE(sig);
  EXPECT_TRUE(sig.error().Is(ErrBundleNotSigned()));
}

TEST_F(BundleTest, RunningBundleAnswersForItsPrograms) {
  // The result has three outcomes: an error, success without a signature, and success with one.
  // Each check on success therefore looks at both layers.
  const std::string helper = app_ + "/Contents/Helpers/brevane";
  auto own = RunningBundleSignature(helper);
  ASSERT_TRUE(own) << own.error().message();
  ASSERT_TRUE(own->has_value());
  EXPECT_EQ((*own)->key, key_.Public);

  // Outside a bundle, or in an unsigned one: a development build.
  TempDir dir;
  MakeBundle(dir.path() + "/Dev.app");
  for (const std::string& exe : {dir.path() + "/Dev.app/Contents/MacOS/Brevane",
                                 dir.path() + "/brevane-updater"}) {
    auto none = RunningBundleSignature(exe);
    ASSERT_TRUE(none) << exe;
    EXPECT_FALSE(none->has_value()) << exe;
  }
  // A signed bundle that does not list the program.
  auto stray = RunningBundleSignature(app_ + "/Contents/Helpers/other");
  // No file was created at this path, and the error speaks of the manifest's coverage, not of a
  // missing file.
  ASSERT_FALSE(stray);
  EXPECT_EQ(stray.error().message(),
            "the manifest does not cover " + app_ + "/Contents/Helpers/other");
  // A signed bundle changed since: an error, never "development".
  PutFile(helper, "patched", 0755);
  EXPECT_FALSE(RunningBundleSignature(helper));
}

TEST(BundleOf, FindsTheBundleOfAProgram) {
  struct Case {
    const char* exe;
    std::optional<std::string> bundle;
  };
  // These are judged as paths; none has to exist. The refused rows have a folder other than
  // Helpers or MacOS, no ".app" ending, nothing before ".app", or too few parts.
  const Case cases[] = {
      {"/A/Brevane.app/Contents/Helpers/brevane-updater", "/A/Brevane.app"},
      {"/A/Brevane.app/Contents/MacOS/Brevane", "/A/Brevane.app"},
      {"/A/Brevane.app/Contents/Other/x", std::nullopt},
      {"/A/Brevane/Contents/Helpers/x", std::nullopt},
      {"/A/.app/Contents/Helpers/x", std::nullopt},
      {"/usr/bin/brevane-updater", std::nullopt},
      {"x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BundleOf(c.exe), c.bundle) << c.exe;
}

}  // namespace
}  // namespace brevane::codesig
