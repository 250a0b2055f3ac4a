/*
 * Runs the update steps against real files: app bundles, a tar.gz archive and shell scripts in the
 * updater's place, below a temporary folder. The fixture builds an installed app, a signed release
 * and a matching signed entry; a test alters one of these and calls Stage(), which passes a plain
 * file copy as the download. The archive has to exist before the entry is published, since length
 * and digest are taken from it. A successful hand-off changes state of the whole process, so it
 * happens in a forked child and is judged by the files it leaves.
 */
#include "app/update/update_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "codesig/bundle_sign.h"
#include "codesig/ed25519.h"
#include "codesig/team.h"
#include "codesig/test_bundle.h"
#include "files/temp_dir_for_test.h"
#include "proc/runner.h"
#include "updater/key_file.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;
using codesig::testing::MakeBundle;
using codesig::testing::PutFile;
using files::testing::ReadText;

// Streams the file through the hash and returns lowercase hex, which becomes the entry's sha256. A
// file that cannot be opened gives an empty string.
std::string Sha256Of(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return hash.result().toHex().toStdString();
}

// Everything below the folder as (path, size), to see that nothing of the
// installed app changed.
std::map<std::string, std::uintmax_t> Listing(const std::string& root) {
  std::map<std::string, std::uintmax_t> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // is_regular_file() follows symlinks, so links are excluded by name; they and folders are
    // listed with size 0, which still shows one that appears or vanishes.
    out[e.path().string()] =
        e.is_regular_file() && !e.is_symlink() ? e.file_size() : 0;
  }
  return out;
}

// An installed 1.0 (100) with a stand-in updater, in a folder with a blank
// in its name; a signed 2.0 (200) as tar.gz beside a file feed, and its
// entry signed by this build's release key.
class StageTest : public ::testing::Test {
 public:
  // The order matters: helper() derives its path from place_.app, Release() signs with signer_,
  // and Publish() measures the archive that Release() packed. The failure test calls this again to
  // get a good state for the next case.
  void SetUp() override {
    if (std::string(BREVANE_TEST_PUBLIC_KEY).empty()) {
      GTEST_SKIP() << "this build trusts a real release key";
    }
    apps_ = dir_.path() + "/Apps and more";
    place_.app = apps_ + "/Brevane.app";
    place_.tmp = dir_.path() + "/tmp";
    // Without BREVANE_DEV_REAL a development build refuses to stage, which
    // ADevelopmentBuildStagesNothing checks by erasing it.
    place_.env = {{"BREVANE_HOME", dir_.path() + "/store"},
                  {"BREVANE_DEV_REAL", "1"}};
    fs::create_directories(place_.tmp);
    MakeBundle(*place_.app, "1.0", "100");
    Helper("exit 0\n");
    signer_ = codesig::NewKeyPair();
    Release("2.0", "200", signer_);
    Publish();
  }

  // Replaces the updater inside the installed app with a shell script, whose exit code and stderr
  // are the answer the update code gets.
  void Helper(const std::string& body) {
    PutFile(place_.helper(), "#!/bin/sh\n" + body, 0755);
  }

  // The release archive: Brevane.app of that identity signed by key.
  void Release(const std::string& version, const std::string& build,
               const codesig::KeyPair& key) {
    const std::string src = dir_.path() + "/src";
    // Starts from an empty folder, so that no file of an earlier release ends up in the new
    // archive.
    fs::remove_all(src);
    MakeBundle(src + "/Brevane.app", version, build);
    // Signed before packing, since the archive must carry the signature with the bundle.
    ASSERT_TRUE(codesig::SignBundle(src + "/Brevane.app", key));
    auto tar = proc::Run(
        {.argv = {"/usr/bin/tar", "-czf", archive(), "-C", src, "Brevane.app"},
         .combined = true});
    ASSERT_TRUE(tar && tar->exited && tar->code == 0);
  }

  // The entry of the archive as it is now, signed by the release key.
  void Publish(const std::string& url = "update.tar.gz") {
    // The identity stays 2.0 (200) whatever the archive holds, which lets a case publish an app
    // that says something else under an otherwise correct entry.
    entry_ = AppcastEntry::staged("app.brevane.Brevane", "2.0", 200);
    entry_.url = url;
    entry_.length = static_cast<std::int64_t>(fs::file_size(archive()));
    entry_.sha256 = Sha256Of(archive());
    // Signing comes last, once the URL, length and digest are set.
    SignEntry(BREVANE_TEST_KEY_FILE);
  }
  // Takes the key file as an argument so that a case can sign the same entry again with a key this
  // build does not trust.
  void SignEntry(const std::string& keyFile) {
    auto key = updater::ReadKeyFile(keyFile);
    ASSERT_TRUE(key);
    const auto sig = codesig::Sign(*key, entry_.message());
    entry_.signature = codesig::EncodeBase64(std::string_view(
        reinterpret_cast<const char*>(sig.data()), sig.size()));
  }

  UpdateResult<std::string> Stage() {
    const UpdateInstall::Download copy =
        [this](const std::string& url, const std::string& file,
               std::int64_t) -> UpdateResult<void> {
      fetched_ = url;
      std::error_code ec;
      // Dropping the prefix leaves the plain path. copy_file also copies the source's permissions,
      // so the mode is set to 0600 afterwards, as Download requires.
      fs::copy_file(url.substr(std::string("file://").size()), file, ec);
      if (ec) return Refuse(UpdateError::install("download: " + ec.message()));
      ::chmod(file.c_str(), 0600);
      return {};
    };
    // The requirement is handed in from signer_, so a bundle signed with any other key pair fails
    // it.
    return UpdateInstall::stage(entry_, "file://" + dir_.path() + "/feed.json",
                                place_, copy,
                                codesig::RequirementOf(signer_.Public));
  }

  std::string archive() const { return dir_.path() + "/update.tar.gz"; }
  std::string staged() const { return apps_ + "/.Brevane.app.new"; }

  files::testing::TempDir dir_;
  std::string apps_;
  UpdatePlace place_;
  codesig::KeyPair signer_;
  AppcastEntry entry_;
  std::string fetched_;
};

TEST_F(StageTest, ASignedReleaseIsStagedBesideTheAppAndLogged) {
  const auto before = Listing(*place_.app);
  auto staged = Stage();
  ASSERT_TRUE(staged) << staged.error().description();
  EXPECT_EQ(*staged, this->staged());
  // The entry's relative URL is resolved against the feed's folder: update.tar.gz beside
  // feed.json.
  EXPECT_EQ(fetched_, "file://" + dir_.path() + "/update.tar.gz");
  EXPECT_EQ(RunningApp::of(*staged),
            (RunningApp{"app.brevane.Brevane", "2.0", 200}));
  // The private working folder is created in here, so an empty folder means it was removed again.
  EXPECT_TRUE(fs::is_empty(place_.tmp));
  EXPECT_EQ(Listing(*place_.app), before);
  const std::string log = ReadText(dir_.path() + "/store/updater.log");
  // The blank before "staged" follows the timestamp, which differs from run to run and is left out
  // of the search.
  EXPECT_NE(log.find(" staged 2.0 (200) at " + this->staged() + "\n"),
            std::string::npos)
      << log;
}

// A case breaks one thing in a good setup, so that the refusal can be put down to it. Where the
// expected text is empty, only the kind of error is compared.
TEST_F(StageTest, AFailureLeavesNothingAndChangesNothing) {
  struct Case {
    std::string name;
    std::function<void(StageTest&)> arrange;
    UpdateError want;
  };
  const std::vector<Case> cases = {
      {"flipped byte",
       [](StageTest& t) {
         std::string bytes = ReadText(t.archive());
         // The entry was published before this change and the length stays the same, so only the
         // digest can tell.
         bytes[bytes.size() / 2] ^= 1;
         files::testing::WriteText(t.archive(), bytes);
       },
       UpdateError::verification("SHA-256 does not match")},
      {"one byte too long",
       [](StageTest& t) {
         files::testing::WriteText(t.archive(), ReadText(t.archive()) + "x");
       },
       UpdateError::verification("")},
      {"entry signed by another key",
       [](StageTest& t) {
         const std::string other = t.dir_.path() + "/other.pem";
         ASSERT_TRUE(updater::NewKeyFile(other));
         t.SignEntry(other);
       },
       UpdateError::verification("")},
      {"archive app of another version",
       [](StageTest& t) {
         // Publishing again makes length, digest and entry signature match the new archive. What
         // remains wrong is the bundle's own version, 2.1 against the entry's 2.0.
         t.Release("2.1", "200", t.signer_);
         t.Publish();
       },
       UpdateError::verification(
           "the app in the update archive is not the signed version")},
      {"bundle signed by another key",
       [](StageTest& t) {
         // Identity, length and digest all match here; only the bundle's signer differs from the
         // requirement.
         t.Release("2.0", "200", codesig::NewKeyPair());
         t.Publish();
       },
       UpdateError::verification(
           "the update isn't signed by this app's developer")},
      {"//host url", [](StageTest& t) { t.Publish("//elsewhere/u.tar.gz"); },
       UpdateError::verification("the download URL must be relative to the "
                                 "feed")},
      {"updater refusing",
       [](StageTest& t) {
         // The expected text shows that the updater's "brevane-updater: " prefix is dropped from
         // its message before it is passed on.
         t.Helper("echo 'brevane-updater: not here' >&2\nexit 1\n");
       },
       UpdateError::install("the updater refused to install it: not here")},
      {"missing download", [](StageTest& t) { fs::remove(t.archive()); },
       UpdateError::install("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path() + "/src");
    fs::remove_all(apps_);
    // Rebuilds app, helper, archive and entry, since the case before may have changed or removed
    // them.
    SetUp();
    c.arrange(*this);
    // Listed after arrange, because a case may itself rewrite the helper inside the installed app.
    const auto before = Listing(*place_.app);
    auto staged = Stage();
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().kind, c.want.kind) << staged.error().description();
    if (!c.want.text.empty()) {
      EXPECT_EQ(staged.error().text, c.want.text);
    }
    EXPECT_TRUE(fs::is_empty(place_.tmp));
    EXPECT_FALSE(fs::exists(this->staged()));
    EXPECT_EQ(Listing(*place_.app), before);
  }
}

TEST_F(StageTest, ACopyThatCannotBeClearedAwayStopsTheStaging) {
  // A copy left in a folder this user cannot rename from.
  if (::geteuid() == 0) GTEST_SKIP() << "root renames in any folder";
  // Renaming needs write permission on the parent folder, so mode 0555 on apps_ keeps this old
  // copy where it is. The mode is restored before the first assertion, which could otherwise end
  // the test with a folder that cannot be cleaned up.
  fs::create_directories(staged() + "/inner");
  ::chmod(apps_.c_str(), 0555);
  auto staged = Stage();
  ::chmod(apps_.c_str(), 0755);
  ASSERT_FALSE(staged);
  // The new bundle must not have been put inside the old copy that still stands there.
  EXPECT_FALSE(fs::exists(this->staged() + "/Brevane.app"));
  EXPECT_TRUE(fs::is_empty(place_.tmp));
}

TEST_F(StageTest, ADevelopmentBuildStagesNothing) {
  place_.env.erase("BREVANE_DEV_REAL");
  auto staged = Stage();
  ASSERT_FALSE(staged);
  EXPECT_TRUE(staged.error().text.starts_with(
      "This is a development build of Brevane"));
  // The refusal comes before anything is logged, so not even the log file exists.
  EXPECT_FALSE(fs::exists(dir_.path() + "/store/updater.log"));
}

TEST(RemoveStaged, RenamesAsideBeforeRemoving) {
  files::testing::TempDir dir;
  const std::string staged = dir.path() + "/.Brevane.app.new";
  fs::create_directories(staged + "/Contents/MacOS");
  EXPECT_TRUE(UpdateInstall::removeStaged(staged));
  // An empty parent shows that the renamed copy is gone too, not just the original name.
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_TRUE(UpdateInstall::removeStaged(staged));  // nothing there
}

TEST(ParseBuild, TakesASignAndDigitsOnly) {
  // A build is one whole number: dots and exponents are refused rather than read up to the first
  // odd character. The last two cases lie on either side of the largest 64-bit value.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"200", 200},
      {"+7", 7},
      {"-3", -3},
      {"", std::nullopt},
      {"0.1.13", std::nullopt},
      {"1e3", std::nullopt},
      {"+", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(ParseBuild(text), want) << text;
  }
}

TEST(UpdateLog, EachLineIsStampedInUTC) {
  files::testing::TempDir dir;
  const std::map<std::string, std::string> env = {
      {"BREVANE_HOME", dir.path() + "/store"}};
  // The fixed clock makes the whole line predictable: 1791538860 seconds after the epoch is
  // 09:41:00 UTC on 9 October 2026. The store folder does not exist yet, so logging has to create
  // it.
  UpdateInstall::log(env, "staged 2.0 (200)", [] {
    return std::chrono::system_clock::time_point(
        std::chrono::seconds(1791538860));
  });
  EXPECT_EQ(ReadText(dir.path() + "/store/updater.log"),
            "2026-10-09T09:41:00Z staged 2.0 (200)\n");
}

}  // namespace
}  // namespace brevane::kit

namespace brevane::kit {
namespace {

// The hand-off marks the process (nothing more is staged or handed off
// after it), so each runs in a child of its own.
TEST(HandOffDeathTest, StartsTheUpdaterWithItsArgumentsAndLogsIt) {
  // Forked, so that the child sees this test's folders.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The style is a process-wide flag, so the old value is put back at the end of the test.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const bool relaunch : {true, false}) {
    files::testing::TempDir dir;
    UpdatePlace place;
    place.app = dir.path() + "/Apps x/Brevane.app";
    place.env = {{"BREVANE_HOME", dir.path() + "/store"},
                 {"BREVANE_DEV_REAL", "1"}};
    codesig::testing::MakeBundle(*place.app, "1.0", "100");
    const std::string args = dir.path() + "/args";
    // Answers its check form, and records how it was started.
    codesig::testing::PutFile(
        place.helper(),
        "#!/bin/sh\ncase \"$1\" in --check*) exit 0;; esac\n"
        "for a in \"$@\"; do echo \"$a\"; done > '" +
            args +
            ".part'\n"
            "mv '" +
            args + ".part' '" + args + "'\n",
        0755);
    const std::string staged = dir.path() + "/Apps x/.Brevane.app.new";
    fs::create_directories(staged + "/Contents");
    // The child exits with 0 only if the first hand-off succeeds and the second is refused. The
    // mark stays in the child, so the next round starts unmarked.
    EXPECT_EXIT(
        {
          auto first = UpdateInstall::handOff(staged, relaunch, place);
          auto second = UpdateInstall::handOff(staged, relaunch, place);
          std::exit(first && !second ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The updater runs detached and may finish after the child has exited, so its file is awaited
    // for up to 600 times 100 ms, one minute.
    for (int i = 0; i < 600 && !fs::exists(args); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string got = ReadText(args);
    const std::string tail = *place.app + "\n" + staged + "\n";
    EXPECT_TRUE(got.ends_with(tail)) << got;
    EXPECT_EQ(got.starts_with("--no-relaunch\n"), !relaunch) << got;
    // PID, DEST and STAGED make three lines, and --no-relaunch adds a fourth. The PID's value is
    // not compared.
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), relaunch ? 3 : 4);
    const std::string log = ReadText(dir.path() + "/store/updater.log");
    EXPECT_NE(log.find(" handed .Brevane.app.new to brevane-updater for " +
                       *place.app + (relaunch ? "\n" : " (no relaunch)\n")),
              std::string::npos)
        << log;
  }
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace brevane::kit
