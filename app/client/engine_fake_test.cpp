// The client against a scripted engine, for what the real one never does:
// replies split across writes or joined in one, replies without `ok`, ids on
// event lines, lines that do not decode, a child that ignores the end of its
// input, a reply written just before exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "app/client/engine.h"
#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

using namespace std::chrono_literals;

// A fake engine: a shell script (fixed text, no input in it) run directly.
std::unique_ptr<Engine> Fake(const std::string& script,
                             std::vector<std::string>* log = nullptr) {
  Engine::Log sink = nullptr;
  if (log != nullptr) {
    sink = [log](const std::string& line) { log->push_back(line); };
  }
  return std::make_unique<Engine>(
      "/bin/sh", std::vector<std::string>{"-c", script}, std::nullopt, sink);
}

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

// The most memory this process has held, in KiB.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

TEST(EngineFakeTest, SplitAndJoinedChunks) {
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
  EXPECT_EQ(r3.error(), EngineError::server("request failed"));
}

TEST(EngineFakeTest, EventsAreLinesWithoutAnId) {
  auto engine = Fake(
      "read a; "
      "printf '{\"event\":\"indexed\",\"root\":\"/r\",\"index\":\"/i\"}\\n'; "
      "printf '{\"id\":null,\"ok\":false,\"error\":\"bad request\"}\\n'; "
      "printf "
      "'{\"id\":\"x\",\"event\":\"scan_cancelled\",\"root\":\"/r\"}\\n'; "
      "printf '{\"id\":1,\"event\":\"progress\",\"ok\":true}\\n'; sleep 5");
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
  EXPECT_FALSE(engine->events().tryNext());
  EXPECT_EQ(notified, 2);
}

// Waits for a reply with a generous limit: a reply that never comes fails
// the test instead of hanging it.
std::optional<Engine::Reply> Await(std::future<Engine::Reply>& reply) {
  if (reply.wait_for(60s) != std::future_status::ready) return std::nullopt;
  return reply.get();
}

std::string ArraysIn(int levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// A fake engine that reads two requests, writes the file's bytes and then
// says nothing more.
std::unique_ptr<Engine> Writing(const std::string& file,
                                std::vector<std::string>* log,
                                EngineLimits limits = {}) {
  return std::make_unique<Engine>(
      "/bin/sh",
      std::vector<std::string>{
          "-c", R"(read a; read b; cat "$1"; exec sleep 600)", "fake", file},
      std::nullopt, [log](const std::string& line) { log->push_back(line); },
      limits);
}

// Lines that do not decode: the request a line names fails at once with
// the decoder's reason; a line with no readable id fails every waiting
// request of its child. The child goes on either way.
TEST(EngineFakeTest, BrokenRepliesFailTheirRequestsAtOnce) {
  struct Case {
    const char* what;
    std::string line;
    bool named;  // names request 1 by a readable id
    std::string reason;
  };
  const Case cases[] = {
      {"a number out of range", R"({"id":1,"ok":true,"avail":1e400})", true,
       "number overflow"},
      {"bytes FE FF in a string", "{\"id\":1,\"ok\":true,\"h\":\"\xFE\xFF\"}",
       true, "UTF-8"},
      {"600 levels of nesting", R"({"id":1,"x":)" + ArraysIn(600) + "}", true,
       "JSON nests deeper than 512 levels"},
      {"NaN", R"({"id":1,"ok":true,"n":NaN})", true, "syntax error"},
      {"a bad strict key", R"({"id":1,"ok":"yes"})", true,
       "ok: expected a boolean"},
      {"a fractional id", R"({"id":1.0,"ok":true})", false,
       "id: expected an integer"},
      {"the id twice", R"({"id":1,"id":2,"ok":true})", false,
       "key \"id\" given twice"},
      {"not JSON", "not json", false, "syntax error"},
  };
  files::testing::TempDir dir;
  const std::string file = dir.path() + "/line";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files::testing::WriteText(file, c.line + "\n");
    std::vector<std::string> log;
    auto engine = Writing(file, &log);
    auto first = Send(*engine, "tree");
    auto second = Send(*engine, "tree");
    const std::optional<Engine::Reply> r1 = Await(first);
    ASSERT_TRUE(r1) << "request 1 still waits";
    ASSERT_FALSE(*r1);
    EXPECT_EQ(r1->error().kind(), EngineError::Kind::badResponse);
    EXPECT_TRUE(
        r1->error().description().starts_with("bad response from engine: "));
    EXPECT_NE(r1->error().payload().find(c.reason), std::string::npos)
        << r1->error().payload();
    if (c.named) {
      EXPECT_EQ(second.wait_for(0s), std::future_status::timeout)
          << "only the request named fails";
    } else {
      const std::optional<Engine::Reply> r2 = Await(second);
      ASSERT_TRUE(r2) << "request 2 still waits";
      ASSERT_FALSE(*r2);
      EXPECT_EQ(r2->error(), r1->error());
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(r1->error().payload()), std::string::npos) << log[0];
    EXPECT_EQ(engine->starts(), 1) << "the child goes on";
  }
}

TEST(EngineFakeTest, AnEventThatDoesNotDecodeFailsNoRequest) {
  std::vector<std::string> log;
  auto engine = Fake(
      "read a; printf '{\"event\":\"scan_failed\",\"error\":5}\\n'; "
      "printf '{\"id\":1,\"ok\":true}\\n'; exec sleep 600",
      &log);
  EXPECT_TRUE(engine->call("status"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("event refused: ")) << log[0];
}

// A child whose replies cannot be read (one line past the limit, read no
// further than the limit; or silence while a request waits) is ended, its
// requests fail saying why, and the next request starts another child.
TEST(EngineFakeTest, AChildWhoseRepliesCannotBeReadIsEnded) {
  struct Case {
    const char* what;
    const char* first;  // what the first child does
    EngineLimits limits;
    std::string why;
  };
  const Case cases[] = {
      {"a line of 64 MiB", "read a; head -c 67108864 /dev/zero",
       EngineLimits{.maxLine = 8u << 20}, "reply line longer than 8 MiB"},
      {"silence", ":", EngineLimits{.silence = 1s}, "no reply in 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files::testing::TempDir dir;
    std::vector<std::string> log;
    // The first child does its part and then waits; the next answers.
    Engine engine(
        "/bin/sh",
        {"-c",
         std::string(R"(if [ ! -e "$1" ]; then : >"$1"; )") + c.first +
             R"(; exec sleep 600; fi
            while read -r l; do id=${l#*\"id\":}; id=${id%%[,\}]*}
              printf '{"id":%s,"ok":true}\n' "$id"; done)",
         "fake", dir.path() + "/started"},
        std::nullopt, [&log](const std::string& line) { log.push_back(line); },
        c.limits);
    const long before = PeakKiB();
    auto pending = Send(engine, "tree");
    const std::optional<Engine::Reply> r = Await(pending);
    ASSERT_TRUE(r) << "the request still waits";
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().description(), "bad response from engine: " + c.why);
    EXPECT_LT(PeakKiB() - before, 48 << 10) << "KiB held for the line";
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "engine ended: " + c.why);
    const Engine::Reply next = engine.call("status");
    EXPECT_TRUE(next) << Describe(next);
    EXPECT_EQ(engine.starts(), 2);
  }
}

TEST(EngineFakeTest, TheLastErrorLineIsKept) {
  auto engine = Fake(
      "echo 'first' >&2; printf 'brevane: %0400d\\n\\n' 0 >&2; "
      "echo 'brevane: permission denied' >&2; read a; "
      "printf '{\"id\":1,\"ok\":true}\\n'; exec sleep 600");
  EXPECT_EQ(engine->lastErrorLine(), std::nullopt);
  EXPECT_TRUE(engine->call("status"));
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (engine->lastErrorLine() != "brevane: permission denied" &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(engine->lastErrorLine(), "brevane: permission denied");
}

TEST(EngineFakeTest, AReplyWrittenJustBeforeExitIsDelivered) {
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
  auto engine = Fake("trap '' HUP; while :; do sleep 0.05; done");
  auto pending = Send(*engine, "status");
  const auto start = std::chrono::steady_clock::now();
  engine->stop();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 450ms);
  const Engine::Reply r = pending.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description(), "engine exited: status 15");
  EXPECT_EQ(engine->pid(), -1);
}

// stop() returns only once the child is gone and reaped, even one that
// ignores the end of its input and the terminate signal; nothing of it is
// left running behind the app's quit.
TEST(EngineFakeTest, StopReturnsWithTheChildReaped) {
  auto engine = Fake("trap '' HUP TERM; while :; do sleep 0.05; done");
  auto pending = Send(*engine, "status");
  const pid_t pid = engine->pid();
  ASSERT_GT(pid, 0);
  engine->stop();
  EXPECT_EQ(::kill(pid, 0), -1) << "the child is still there";
  EXPECT_EQ(errno, ESRCH) << "the child is not reaped";
  const Engine::Reply r = pending.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description(), "engine exited: status 9");
}

TEST(EngineFakeTest, ARequestIsOneSortedLineWithTheClientsIdAndOp) {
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
  std::ifstream in(file);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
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
  Engine::Reply tooLong =
      engine->call("resolve", Json{{"path", std::string(1 << 20, 'a')}});
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().description(),
            "request line too long (limit 1048576 bytes)");
  Engine::Reply badText = engine->call("resolve", Json{{"path", "\xFF"}});
  ASSERT_FALSE(badText);
  EXPECT_EQ(badText.error().kind(), EngineError::Kind::unsent);
  EXPECT_FALSE(engine->call("status", Json::array()));
}

}  // namespace
}  // namespace brevane::kit
