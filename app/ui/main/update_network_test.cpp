/*
 * Runs the feed request and the download against a local HTTP server. The server answers from the
 * test's own thread, so that thread must keep its event loop turning while a request is open. One
 * helper therefore waits for the feed's callback, and the other moves the blocking download to a
 * worker thread.
 */
#include "app/ui/main/update_network.h"

#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <thread>

#include "app/ui/main/feed_server_for_test.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

const kit::RunningApp kRunning{"app.brevane.Brevane", "1.0", 100};

UpdateNetwork::Offer Ask(const std::string& url) {
  std::optional<UpdateNetwork::Offer> answer;
  UpdateNetwork::newest(url, kRunning,
                        [&](UpdateNetwork::Offer o) { answer = o; });
  // Waiting here runs the event loop that both the request and the server depend on.
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 60'000));
  return answer.value_or(kit::Refuse(kit::UpdateError::feed("no answer")));
}

// Downloads on a worker, as staging does, while this thread serves.
kit::UpdateResult<void> Fetch(const std::string& url, const std::string& file,
                              std::int64_t cap) {
  kit::UpdateResult<void> result;
  std::atomic<bool> done = false;
  std::thread t([&] {
    result = UpdateNetwork::download(url, file, cap);
    // Set after result is written; the join below comes before result is read, so the two threads
    // do not touch it together.
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60'000));
  t.join();
  return result;
}

TEST(UpdateNetwork, FeedFailures) {
  testing::FeedServer server;
  server.put("/html", "text/html", "<html></html>");
  // 5 << 20 bytes is 1 MiB over the feed limit.
  server.put("/big", "application/json", std::string(5 << 20, ' '));
  server.put("/none", "application/json", R"({"schema":"brevane.appcast/1"})");
  for (const char* path : {"/missing", "/html", "/big"}) {
    auto offer = Ask(server.url(path));
    ASSERT_FALSE(offer) << path;
    EXPECT_EQ(offer.error().kind, kit::UpdateError::Kind::feed) << path;
  }
  EXPECT_EQ(Ask(server.url("/big")).error().text,
            "the feed is larger than 4 MiB");
  auto none = Ask(server.url("/none"));
  ASSERT_TRUE(none) << none.error().description();
  // The outer result holds a value, so the request succeeded; the inner optional is empty, so no
  // release is offered.
  EXPECT_FALSE(*none);
}

TEST(UpdateNetwork, DownloadsNoMoreThanTheSignedLength) {
  testing::FeedServer server;
  files::testing::TempDir dir;
  server.put("/a", "application/gzip", "0123456789");
  const std::string file = dir.path() + "/update.tar.gz";
  EXPECT_TRUE(Fetch(server.url("/a"), file, 10));
  EXPECT_EQ(files::testing::ReadText(file), "0123456789");

  // The same ten bytes with a cap of 9 cross the limit by one. All the fetches here use one path,
  // so the earlier file must be replaced.
  auto tooLong = Fetch(server.url("/a"), file, 9);
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error(), kit::UpdateError::verification(
                                 "download is longer than the signed 9 bytes"));

  auto missing = Fetch(server.url("/b"), file, 9);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), kit::UpdateError::install("download: HTTP 404"));
}

TEST(UpdateNetwork, UserAgentNamesTheBuildAndTheSystem) {
  const std::string agent = UpdateNetwork::userAgent("2.0");
  // The system and machine parts differ between hosts, so only the fixed ends are compared.
  EXPECT_TRUE(agent.starts_with("Brevane/2.0 (Linux ")) << agent;
  EXPECT_TRUE(agent.ends_with(")")) << agent;
}

}  // namespace
}  // namespace brevane::ui
