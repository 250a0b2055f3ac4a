/*
 * Checks what can be read from a reply line's text alone, through one table that pairs each line
 * with the id and the named flag expected of it.
 */
#include "app/client/reply_id.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::kit {
namespace {

// The fifth line yields 4: the id 3 inside x is nested, and neither the NaN nor the unclosed
// object spoils the read. Two ids yield none, even though each is valid.
TEST(ReplyIDTest, TheTopLevelIdAsWritten) {
  struct Case {
    std::string line;
    std::optional<std::int64_t> id;
    bool named;
  };
  const Case cases[] = {
      {R"({"id":5,"ok":true})", 5, true},
      {R"({ "ok" : true , "id" : -7 })", -7, true},
      {R"({"id":1,"avail":1e400})", 1, true},
      {"{\"id\":2,\"h\":\"\xFE\xFF\"}", 2, true},
      {R"({"x":[[[{"id":3}]]],"id":4,"n":NaN)", 4, true},
      {R"({"s":"\"id\":9","id":6})", 6, true},
      {R"({"id":5.0})", std::nullopt, true},
      {R"({"id":05})", std::nullopt, true},
      {R"({"id":"5"})", std::nullopt, true},
      {R"({"id":99999999999999999999})", std::nullopt, true},
      {R"({"id":1,"id":2})", std::nullopt, true},
      {R"({"id":null,"ok":false})", std::nullopt, false},
      {R"({"event":"progress","node":{"id":3}})", std::nullopt, false},
      {R"([{"id":3}])", std::nullopt, false},
      {"not json", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const ReplyIDText got = ReadReplyID(c.line);
    EXPECT_EQ(got.id, c.id) << c.line;
    EXPECT_EQ(got.named, c.named) << c.line;
  }
}

}  // namespace
}  // namespace brevane::kit
