// The client against a scripted engine, for what the real one never does:
// replies split across writes or joined in one, replies without `ok`, ids on
// event lines, lines that do not decode, a child that ignores the end of its
// input, a reply written just before exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "kit/engine.h"

namespace brevane::kit {
namespace {

using namespace std::chrono_literals;

// A fake engine: a shell script (fixed text, no input in it) run directly.
std::unique_ptr<Engine> Fake(const std::string& script,
                             std::vector<std::string>* log = nullptr) {
  // Stays null when no log is wanted. Otherwise lines go into the caller's vector, which must
  // outlive the engine.
  Engine::Log sink = nullptr;
  if (log != nullptr) {
    sink = [log](const std::string& line) { log->push_back(line); };
  }
  return std::make_unique<Engine>(
      "/bin/sh", std::vector<std::string>{"-c", script}, std::nullopt, sink);
}

// Returns without waiting, so several requests can be pending at once. The callback shares
// ownership of the promise, which keeps it alive after this function returns. It must run once
// only, as a second set_value throws.
std::future<Engine::Reply> Send(Engine& engine, const char* op) {
  auto answer = std::make_shared<std::promise<Engine::Reply>>();
  auto reply = answer->get_future();
  engine.request(op, Json::object(), [answer](Engine::Reply r) {
    answer->set_value(std::move(r));
  });
  return reply;
}

std::string Describe(const Engine::Reply& reply) {
  return reply ? "ok" : reply.error().description();
}

TEST(EngineFakeTest, SplitAndJoinedChunks) {
  // Reply 1 is cut in the middle, and its rest arrives together with replies 2 and 3, so the
  // reader must both join and split. The pause parts the two writes and leaves time for the third
  // request, which is answered before `read c`. The final sleep keeps the child's exit out of the
  // test.
  auto engine = Fake(
      "read a; read b; printf '{\"id\":1,'; sleep 0.1; "
      "printf '\"ok\":true,\"h\":\"1:2\"}\\n{\"id\":2,\"h\":\"x\"}\\n"
      "{\"id\":3,\"ok\":false}\\n'; read c; sleep 5");
  auto first = Send(*engine, "resolve");
  auto second = Send(*engine, "resolve");
  auto third = Send(*engine, "resolve");
  const Engine::Reply r1 = first.get();
  ASSERT_TRUE(r1) << Describe(r1);
  EXPECT_EQ(r1->h, "1:2");
  EXPECT_EQ(r1->raw, R"({"id":1,"ok":true,"h":"1:2"})");
  const Engine::Reply r2 = second.get();
  ASSERT_TRUE(r2) << "a reply without ok succeeds";
  EXPECT_EQ(r2->h, "x");
  const Engine::Reply r3 = third.get();
  ASSERT_FALSE(r3);
  // A failure that carries no error text gets a stock message.
  EXPECT_EQ(r3.error(), EngineError::server("request failed"));
}

TEST(EngineFakeTest, EventsAreLinesWithoutAnId) {
  // The script prints an event without an id, a failure with a null id, an event with a text id,
  // and last the reply to request 1.
  auto engine = Fake(
      "read a; "
      "printf '{\"event\":\"indexed\",\"root\":\"/r\",\"index\":\"/i\"}\\n'; "
      "printf '{\"id\":null,\"ok\":false,\"error\":\"bad request\"}\\n'; "
      "printf "
      "'{\"id\":\"x\",\"event\":\"scan_cancelled\",\"root\":\"/r\"}\\n'; "
      "printf '{\"id\":1,\"event\":\"progress\",\"ok\":true}\\n'; sleep 5");
  // Atomic, so the count holds whichever thread the notification runs on.
  std::atomic<int> notified = 0;
  engine->events().setNotify([&] { ++notified; });
  const Engine::Reply reply = engine->call("rescan");
  ASSERT_TRUE(reply) << Describe(reply);
  EXPECT_EQ(reply->event, "progress") << "a line with an id is a reply";
  const auto indexed = engine->events().next(5s);
  ASSERT_TRUE(indexed);
  EXPECT_EQ(indexed->event, "indexed");
  EXPECT_EQ(indexed->index, "/i");
  EXPECT_FALSE(indexed->raw);
  const auto cancelled = engine->events().next(5s);
  ASSERT_TRUE(cancelled) << "a text id is no id";
  EXPECT_EQ(cancelled->event, "scan_cancelled");
  // The line with the null id names no event and so leaves nothing in the queue and adds no
  // notification.
  EXPECT_FALSE(engine->events().tryNext());
  EXPECT_EQ(notified, 2);
}

TEST(EngineFakeTest, AReplyThatFailsDecodingFailsAtOnce) {
  std::vector<std::string> log;
  // A line that is not JSON and an empty one come before the bad reply. Neither is logged: the log
  // holds one line, for the reply whose `ok` has the wrong type. Its id still finds the request,
  // which fails instead of staying pending.
  auto engine = Fake(
      "read a; printf 'not json\\n\\n{\"id\":1,\"ok\":\"yes\"}\\n'; "
      "read b; printf '{\"id\":2,\"ok\":true}\\n'; sleep 5",
      &log);
  const Engine::Reply bad = engine->call("status");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().description(), "bad response from engine");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "reply 1 refused: ok: expected a boolean");
  EXPECT_TRUE(engine->call("status")) << "the child goes on";
  // The second call was served by the same process.
  EXPECT_EQ(engine->starts(), 1);
}

TEST(EngineFakeTest, AReplyWrittenJustBeforeExitIsDelivered) {
  // The script reads both requests but answers only the first. That answer must get through
  // although the exit follows at once, and the second request then fails with the exit status.
  auto engine =
      Fake("read a; read b; printf '{\"id\":1,\"ok\":true}\\n'; exit 3");
  auto first = Send(*engine, "status");
  auto second = Send(*engine, "status");
  EXPECT_TRUE(first.get());
  const Engine::Reply r2 = second.get();
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().description(), "engine exited: status 3");
}

TEST(EngineFakeTest, AChildIgnoringTheEndOfItsInputIsTerminated) {
  // The loop never reads its input and HUP is trapped, so closing the pipe does not end it and
  // `stop` has to send a signal.
  auto engine = Fake("trap '' HUP; while :; do sleep 0.05; done");
  auto pending = Send(*engine, "status");
  const auto start = std::chrono::steady_clock::now();
  engine->stop();
  const auto took = std::chrono::steady_clock::now() - start;
  // The child gets time to leave by itself before the signal, and this lower bound shows that
  // wait.
  EXPECT_GE(took, 450ms);
  const Engine::Reply r = pending.get();
  ASSERT_FALSE(r);
  // 15 is the number of SIGTERM.
  EXPECT_EQ(r.error().description(), "engine exited: status 15");
  EXPECT_EQ(engine->pid(), -1);
}

TEST(EngineFakeTest, ARequestIsOneSortedLineWithTheClientsIdAndOp) {
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char dir[] = "/tmp/brevane-fake-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/lines";
  // Each request line is kept in the file, and answered by its id.
  Engine engine("/bin/sh", {"-c",
                            R"(while read -r l; do
                      printf '%s\n' "$l" >>"$1"
                      id=${l#*\"id\":}; id=${id%%[,\}]*}
                      printf '{"id":%s,"ok":true}\n' "$id"
                    done)",
                            "fake", file});
  EXPECT_TRUE(
      engine.call("stops", Json{{"root", "/r"}, {"op", "x"}, {"id", "y"}}));
  EXPECT_TRUE(engine.call("stops", Json{{"disk", true}}));
  // The script stores a line before it answers, so both lines are in the file once the calls have
  // returned.
  std::ifstream in(file);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  // The caller's `op` and `id` were replaced by the client's own.
  EXPECT_EQ(first, R"({"id":1,"op":"stops","root":"/r"})");
  EXPECT_EQ(second, R"({"disk":true,"id":2,"op":"stops"})");
  std::filesystem::remove_all(dir);
}

TEST(EngineFakeTest, UnsentRequests) {
  Engine missing("/nonexistent/brevane", {"serve", "--stdio"});
  const Engine::Reply r = missing.call("status");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), EngineError::Kind::unsent);
  EXPECT_EQ(missing.starts(), 0) << "a failed launch counts no start";

  auto engine = Fake("cat >/dev/null");
  // The path alone is 1,048,576 bytes, the whole limit, so the rest of the line takes it over.
  Engine::Reply tooLong =
      engine->call("resolve", Json{{"path", std::string(1 << 20, 'a')}});
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().description(),
            "request line too long (limit 1048576 bytes)");
  // The byte 0xFF occurs in no valid UTF-8 text.
  Engine::Reply badText = engine->call("resolve", Json{{"path", "\xFF"}});
  ASSERT_FALSE(badText);
  EXPECT_EQ(badText.error().kind(), EngineError::Kind::unsent);
  // Arguments must be an object, since `id` and `op` are added to them as keys.
  EXPECT_FALSE(engine->call("status", Json::array()));
}

}  // namespace
}  // namespace brevane::kit
