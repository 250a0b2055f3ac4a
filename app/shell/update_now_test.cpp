// `Brevane --update-now` end to end, offline: an installed 1.0 (100) copy
// of the built app, signed with a fresh key, takes a signed 2.0 (200) from
// a feed this test serves on 127.0.0.1; the real brevane-updater swaps it
// in and reopens it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <filesystem>
#include <map>
#include <thread>

#include "app/ui/main/feed_server_for_test.h"
#include "codesig/bundle_sign.h"
#include "codesig/ed25519.h"
#include "codesig/test_bundle.h"
#include "files/temp_dir_for_test.h"
#include "proc/runner.h"
#include "release/appcast.h"
#include "updater/key_file.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using files::testing::ReadText;
using files::testing::WriteText;

// The digest as 64 lowercase hex digits, the form the feed entry's sha256 is given in.
std::string Sha256Of(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                  QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

// Makes the target's folders first, since copy_file does not; it throws when the target already
// exists, so each target can be copied only once.
void Copy(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to);
}

// Runs the program on a thread while this one serves the feed.
proc::RunResult RunServing(const proc::RunSpec& spec) {
  proc::RunResult result;
  // Set after `result` is written, so the waiting thread reads the result only once it is
  // complete.
  std::atomic<bool> done = false;
  std::thread t([&] {
    auto r = proc::Run(spec);
    if (r) result = *r;
    done = true;
  });
  // qWaitFor keeps this thread's event loop turning, which the feed's sockets need to answer the
  // program. The check is an EXPECT so that a timeout still reaches the join: destroying a thread
  // that is still joinable ends the process.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 300'000));
  t.join();
  return result;
}

TEST(UpdateNow, InstallsASignedReleaseFromALocalFeedAndReopensIt) {
  if (std::string(BREVANE_TEST_PUBLIC_KEY).empty()) {
    GTEST_SKIP() << "this build trusts a real release key";
  }
  files::testing::TempDir dir;
  // Three parents up from the program: from x/Brevane.app/Contents/MacOS/Brevane to x/Brevane.app,
  // the root that the copied paths below are joined to.
  const std::string built =
      fs::path(BREVANE_APP).parent_path().parent_path().parent_path();
  const std::string apps = dir.path() + "/Apps with space";
  const std::string app = apps + "/Brevane.app";
  // Signs both bundles, the installed one and the update. The feed entry is signed with a
  // different key, read from the test key file further down.
  const auto key = codesig::NewKeyPair();

  // 1.0 (100): the built app's programs and its updater, signed.
  fs::create_directories(app + "/Contents/Resources");
  for (const char* file :
       {"/Contents/MacOS/Brevane", "/Contents/MacOS/Brevane-app",
        "/Contents/Helpers/brevane-updater"}) {
    Copy(built + file, app + file);
  }
  codesig::testing::PutFile(
      app + "/Contents/Info.plist",
      codesig::testing::InfoPlist("app.brevane.Brevane", "1.0", "100"));
  for (const char* d : {"", "/Contents", "/Contents/MacOS", "/Contents/Helpers",
                        "/Contents/Resources"}) {
    ::chmod((app + d).c_str(), 0755);
  }
  // Signed last, once the programs, the Info.plist and the folder modes are in place, because a
  // bundle changed after signing no longer matches its signature.
  ASSERT_TRUE(codesig::SignBundle(app, key));

  // 2.0 (200): a stand-in that records its start, signed alike, as tar.gz.
  const std::string started = dir.path() + "/started";
  const std::string src = dir.path() + "/src";
  codesig::testing::MakeBundle(src + "/Brevane.app", "2.0", "200");
  // Replaces the bundle's main program before it is signed. `$0` is the path the script was
  // started by, so the file it writes shows where the new app ran from as well as that it ran.
  codesig::testing::PutFile(src + "/Brevane.app/Contents/MacOS/Brevane",
                            "#!/bin/sh\necho \"$0\" > '" + started + "'\n",
                            0755);
  ASSERT_TRUE(codesig::SignBundle(src + "/Brevane.app", key));
  const std::string archive = dir.path() + "/update.tar.gz";
  // With -C the archive holds Brevane.app at its top level, without the temporary folder's path.
  auto tar = proc::Run(
      {.argv = {"/usr/bin/tar", "-czf", archive, "-C", src, "Brevane.app"}});
  ASSERT_TRUE(tar && tar->exited && tar->code == 0);
  const std::string bytes = ReadText(archive);

  kit::AppcastEntry entry =
      kit::AppcastEntry::staged("app.brevane.Brevane", "2.0", 200);
  entry.pubDate = "2026-10-09T09:41:00Z";
  // Relative to the feed's own address: the server below offers both files at its root.
  entry.url = "update.tar.gz";
  // Length and hash are both taken from the archive's final bytes, the same bytes the server hands
  // out.
  entry.length = static_cast<std::int64_t>(bytes.size());
  entry.sha256 = Sha256Of(bytes);
  entry.notesMD = "Faster.";
  auto releaseKey = updater::ReadKeyFile(BREVANE_TEST_KEY_FILE);
  ASSERT_TRUE(releaseKey);
  // The message is built from the entry, so the fields above are filled in before it is signed,
  // and only the signature is added afterwards.
  const auto sig = codesig::Sign(*releaseKey, entry.message());
  entry.signature = codesig::EncodeBase64(
      std::string_view(reinterpret_cast<const char*>(sig.data()), sig.size()));
  kit::Appcast feed{kit::kAppcastSchema, entry, std::nullopt};

  testing::FeedServer server;
  server.put("/appcast.json", "application/json",
             kit::EncodeAppcast(feed).dump());
  server.put("/update.tar.gz", "application/gzip", bytes);

  const std::string store = dir.path() + "/store";
  proc::RunSpec spec;
  spec.argv = {app + "/Contents/MacOS/Brevane", "--update-now"};
  // The environment is given whole. Home, store, config and temporary files all point into the
  // test's folder, which keeps the run off the user's own data and lets the checks at the end find
  // what it left.
  spec.env = std::vector<std::string>{
      "BREVANE_DEV_REAL=1",
      "BREVANE_APPCAST_URL=" + server.url("/appcast.json"),
      "BREVANE_HOME=" + store,
      "HOME=" + dir.path(),
      "TMPDIR=" + dir.path(),
      "XDG_CONFIG_HOME=" + dir.path() + "/config",
      "PATH=/usr/bin:/bin",
      "ASAN_OPTIONS=detect_leaks=0",
  };
  spec.limit = std::chrono::minutes(5);
  // Has to go through RunServing: the server lives on this thread, so a plain blocking run would
  // leave the program's requests unanswered.
  const proc::RunResult run = RunServing(spec);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Installing Brevane 2.0 (200) over 1.0 (100) from " +
                         server.url("/appcast.json")),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Verified, and the updater accepted it; Brevane "
                         "reopens as 2.0."),
            std::string::npos);

  // The updater waits for our end, swaps and starts the new app. The
  // stand-in's shell makes the file before it writes the line: wait for
  // the whole line, not for the file.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return fs::exists(started) && ReadText(started).ends_with('\n'); },
      60'000))
      << ReadText(store + "/updater.log");
  // The path is the installed app's, not the one under src, so the update was started from the
  // place where 1.0 had been.
  EXPECT_EQ(ReadText(started), app + "/Contents/MacOS/Brevane\n");
  EXPECT_NE(ReadText(app + "/Contents/Info.plist").find("<string>2.0</string>"),
            std::string::npos);
  const std::string log = ReadText(store + "/updater.log");
  EXPECT_NE(log.find(" staged 2.0 (200) at " + apps + "/.Brevane.app.new"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" handed .Brevane.app.new to brevane-updater for " + app),
            std::string::npos)
      << log;
  // TMPDIR is this folder, so a working folder left over from the update would show up directly in
  // it.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with("brevane-update-"))
        << e.path();
  }
}

}  // namespace
}  // namespace brevane::ui
