/*
 * Drives serveLines over in-memory input and checks the exact lines the fixture's server emits.
 * The cases cover reply order and line limits, ids echoed as text, and a read or write failure
 * ending the loop with its error.
 */
#include "serve/loop.h"

#include <gtest/gtest.h>

#include <cstring>

#include "serve/serve_test_util.h"

namespace brevane::serve {
namespace {

using testing::kT0;
using testing::ServeTest;

// The position sits behind a shared pointer so that the const lambda can advance it and copies of
// the reader continue at the same place. Once the input is used up it returns 0, which is how read
// reports the end.
ReadFn FromString(std::string input) {
  auto pos = std::make_shared<std::size_t>(0);
  return
      [input = std::move(input), pos](char* buf, std::size_t size) -> ssize_t {
        const std::size_t n = std::min(size, input.size() - *pos);
        std::memcpy(buf, input.data() + *pos, n);
        *pos += n;
        return static_cast<ssize_t>(n);
      };
}

TEST_F(ServeTest, EveryLineGetsItsReplyInOrder) {
  // The fixed text around the padding is 37 bytes, 35 before it and 2 after, so the line is
  // exactly kMaxLine long.
  Save(kT0, {{"a<b>&c", 10}});
  const std::string padded = R"({"op":"nothing","id":"fill","pad":")" +
                             std::string(kMaxLine - 37, 'p') + "\"}";
  ASSERT_EQ(padded.size(), kMaxLine);
  // Ten lines go in and two are blank, so eight replies are due. The last line has no newline and
  // must still be answered.
  const std::string input =
      "{\"id\":7}\n"
      "   \n"
      "\n"
      "{\"op\":\"resolve\",\"path\":\"" +
      root_ +
      "/a<b>&c\",\"id\":[1, {\"k\" : 2.5}]}\n"
      "not json\n"
      "[1,2]\n"
      "{\"op\":\"tree\",\"rings\":\"4\",\"id\":3}\n" +
      padded + "\n" + padded + "x\n" + "\t{\"op\":\"tree\",\"root\":\"" +
      root_ + "\",\"rings\":1,\"id\":\"last\"}  ";
  ASSERT_TRUE(serveLines(server_, FromString(input)));
  ASSERT_EQ(lines_.size(), 8u);
  EXPECT_EQ(lines_[0],
            "{\"error\":\"unknown op \\\"\\\"\",\"id\":7,\"ok\":false}\n");
  EXPECT_TRUE(lines_[1].starts_with("{\"h\":\"")) << lines_[1];
  EXPECT_TRUE(lines_[1].ends_with("\",\"id\":[1,{\"k\":2.5}],\"ok\":true}\n"))
      << lines_[1];
  EXPECT_TRUE(lines_[2].starts_with("{\"error\":\"bad request: ")) << lines_[2];
  EXPECT_TRUE(lines_[2].ends_with("\",\"id\":null,\"ok\":false}\n"));
  EXPECT_EQ(lines_[3],
            "{\"error\":\"bad request: a request must be a JSON object, not "
            "array\",\"id\":null,\"ok\":false}\n");
  // The request carried id 3, but decoding failed as a whole, so the reply has a null id.
  EXPECT_EQ(
      lines_[4],
      "{\"error\":\"bad request: key \\\"rings\\\" must be an integer, not "
      "string\",\"id\":null,\"ok\":false}\n");
  // A line of exactly the limit is still decoded, its newline not counted; the same line with one
  // more byte is refused below.
  EXPECT_EQ(lines_[5],
            "{\"error\":\"unknown op "
            "\\\"nothing\\\"\",\"id\":\"fill\",\"ok\":false}\n");
  EXPECT_EQ(
      lines_[6],
      "{\"error\":\"request line too long (limit 1048576 bytes)\",\"id\":null,"
      "\"ok\":false}\n");
  EXPECT_TRUE(lines_[7].starts_with(
      "{\"created\":\"2023-11-14T22:13:20Z\",\"id\":\"last\",\"index\":"))
      << lines_[7];
  EXPECT_NE(lines_[7].find("\"name\":\"a\\u003cb\\u003e\\u0026c\""),
            std::string::npos)
      << "<, > and & are escaped";
  for (const std::string& l : lines_) {
    EXPECT_EQ(l.find('\n'), l.size() - 1) << "one line each";
  }
  EXPECT_TRUE(server_.openIDs().empty()) << "indexes are closed at the end";
}

// Ids the JSON library would change are echoed as they came.
TEST_F(ServeTest, RepliesEchoTheIdsText) {
  // 1e400 is beyond a double, the long integer beyond 64 bits, and a sorted object would put a
  // before b. Spaces between tokens are still dropped.
  const std::string input =
      "{\"id\":1e400}\n"
      "{\"op\":\"x\",\"id\":123456789012345678901234567890}\n"
      "{\"id\":{\"b\":1, \"a\":[2.50]}}\n";
  ASSERT_TRUE(serveLines(server_, FromString(input)));
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_EQ(lines_[0],
            "{\"error\":\"unknown op \\\"\\\"\",\"id\":1e400,\"ok\":false}\n");
  EXPECT_EQ(lines_[1],
            "{\"error\":\"unknown op \\\"x\\\"\",\"id\":"
            "123456789012345678901234567890,\"ok\":false}\n");
  EXPECT_EQ(lines_[2],
            "{\"error\":\"unknown op \\\"\\\"\",\"id\":{\"b\":1,\"a\":[2.50]},"
            "\"ok\":false}\n");
}

TEST_F(ServeTest, ReadAndWriteFailuresEndTheLoop) {
  // errno must be set before returning -1, as with read, because the loop builds its error from
  // it.
  auto failing = [](char*, std::size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  Status st = serveLines(server_, failing);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("read input"), std::string::npos);

  // This sink refuses every line, so the reply to the first request ends the loop, and the sink's
  // error comes back unchanged.
  Server broken(store::Store{home_ + "/index"}, [](std::string_view) -> Status {
    return Fail("write output: Broken pipe");
  });
  st = serveLines(broken, FromString("{}\n{}\n"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "write output: Broken pipe");
}

}  // namespace
}  // namespace brevane::serve
