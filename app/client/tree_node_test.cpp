/*
 * Checks how JSON text becomes a TreeNode or an Ancestor, and how a node's id is formed. The same
 * node text goes down several paths: parsed to a Json value and decoded from it, wrapped in a
 * one-line reply for DecodeResponse, and for the tricky cases also through ReadWellFormedReply.
 * The document's result is the yardstick: the reply readers must give an equal node, and
 * DecodeResponse must also fail on just the texts the document fails on. The tests share the
 * helpers at the top but no state.
 */
#include "app/records/tree_node.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/client/response.h"
#include "app/client/well_formed_reply.h"

namespace brevane::kit {
namespace {

// Json::parse throws on malformed text when called this way, so callers pass valid JSON even for
// nodes that must be refused. Texts that may be malformed go through FromDocument.
Json ParseJson(const char* text) { return Json::parse(text); }

// A reply's node is read from the parser's events, not from a document;
// both readers must agree on every node.
Result<TreeNode> DecodeBothWays(const char* text) {
  Result<TreeNode> dom = DecodeAs<TreeNode>(ParseJson(text));
  // The text is pasted in unparsed as the value of "node", so the reply reader meets the same
  // bytes, spaces and line breaks included, as the document parser did.
  Result<Response> reply =
      DecodeResponse(std::string(R"({"id":1,"node":)") + text + "}");
  // Agreeing to fail counts as much as agreeing on a value; the wording of the two errors is not
  // compared.
  EXPECT_EQ(dom.has_value(), reply.has_value()) << text;
  // With one side failed there is no pair to compare, and the check above has already reported it.
  if (dom && reply) {
    EXPECT_EQ(*dom, reply->node) << text;
  }
  // One result is enough for the caller: had the reply's node differed, the test would already be
  // marked as failed.
  return dom;
}

TEST(TreeNodeTest, Defaults) {
  Result<TreeNode> node = DecodeBothWays((R"({"name":"a","alloc":5})"));
  ASSERT_TRUE(node.has_value()) << node.error().message();
  EXPECT_EQ(node->kind, NodeKind::unknown);
  EXPECT_EQ(node->logical, 0u);
  // Neither key is in the text, so both sizes fall back to alloc, 5, while logical stays at 0.
  EXPECT_EQ(node->naive, 5u);
  EXPECT_EQ(node->exclusive, 5u);
  EXPECT_TRUE(node->children.empty());
  EXPECT_FALSE(node->shared());
  // Without a handle the id is built from the kind and the name.
  EXPECT_EQ(node->id(), "unknown:a");
}

TEST(TreeNodeTest, StrictKeysFailTheNodeAndEveryAncestor) {
  // Each text is valid JSON, so a failure comes from the node's rules and not from the parser. 2.0
  // is refused although its value is whole, because the fraction makes it a float. In the nested
  // text only c, two levels down, is at fault, yet a must fail with it.
  const char* bad[] = {
      R"({"name":"a"})",
      R"({"name":"a","alloc":null})",
      R"({"name":"a","alloc":-1})",
      R"({"name":"a","alloc":1.5})",
      R"({"name":"a","alloc":2.0})",
      R"({"name":"a","alloc":"5"})",
      R"({"alloc":5})",
      R"({"name":{"b64":"!!"},"alloc":5})",
      R"({"name":"a","alloc":5,"kind":3})",
      R"({"name":"a","alloc":5,"fid":-2})",
      R"({"name":"a","alloc":5,"flags":"changed"})",
      R"({"name":"a","alloc":5,"growth":"1"})",
      R"({"name":"a","alloc":5,"shared":1})",
      R"({"name":"a","alloc":5,"children":[{"name":"b","alloc":1,
          "children":[{"name":"c","alloc":1,"files":"2"}]}]})",
      R"([1])",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(DecodeBothWays((text)).has_value()) << text;
  }
  Result<TreeNode> deep = DecodeAs<TreeNode>(
      ParseJson(R"({"name":"a","alloc":5,"children":[{"name":"b","alloc":1,
          "children":[{"name":"c","alloc":1,"files":"2"}]}]})"));
  // The path reads from the outside in: element 0 of a's children is b, element 0 of b's children
  // is c, and files is the key that failed there.
  EXPECT_EQ(
      deep.error().message(),
      "children: [0]: children: [0]: files: expected an unsigned integer");
}

// The record Decode(Json, TreeNode&) makes of a node's text; none when the
// text is no JSON or the record fails.
std::optional<TreeNode> FromDocument(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which has to be caught before
  // decoding. The cases below include such text on purpose.
  const Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  Result<TreeNode> node = DecodeAs<TreeNode>(value);
  if (!node) return std::nullopt;
  return std::move(*node);
}

// Nodes at the edges of what the reply readers take on their own paths
// (words of eight bytes in the middle of a line, bytes one by one near
// its end): each reads like the document, or fails like it.
TEST(TreeNodeTest, TrickyNodesReadAsFromTheDocument) {
  // Each of the 200 folders opens an object and an array, and the leaf one more object: 401
  // levels, or 402 with the reply's own braces. The second loop closes just what the first opened.
  const std::string deep = [] {
    std::string text;
    for (int i = 0; i < 200; ++i)
      text += R"({"name":"d","alloc":1,"children":[)";
    text += R"({"name":"leaf","alloc":2})";
    for (int i = 0; i < 200; ++i) text += "]}";
    return text;
  }();
  // Raw literals keep their backslashes, so the JSON readers see the escapes. Cases with raw bytes
  // need ordinary literals, split after a byte such as \xBC because the digits that follow would
  // otherwise be taken into the hex escape. In that case seven digits put \xC3 at offset 7 of the
  // name and \xBC at offset 8, across the first eight-byte step.
  const std::string cases[] = {
      // Escapes of every kind, at and across the eight-byte steps.
      R"({"name":"\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\udc37\u0000","alloc":1})",
      R"({"name":"1234567\"9abcdef\\hijklmn\u0041pq","alloc":1})",
      R"({"name":"12345678\t","alloc":1,"h":"\u0031:\u0032"})",
      R"({"name":"\uD83D\uDC37 upper-case hex","alloc":1})",
      // Surrogates alone or out of order, and a cut escape.
      R"({"name":"\ud800","alloc":1})",
      R"({"name":"\udc00\ud800","alloc":1})",
      R"({"name":"\ud800\u0041","alloc":1})",
      R"({"name":"\ud83d\udc3","alloc":1})",
      R"({"name":"\x41","alloc":1})",
      // UTF-8 of every length on a word's edge, DEL, and bytes that are
      // no UTF-8.
      "{\"name\":\"1234567\xC3\xBC"
      "123456\xE2\x82\xAC"
      "12345\xF0\x9F\x90\xB7\x7F\",\"alloc\":1}",
      "{\"name\":\"bad\xFF name of some length\",\"alloc\":1}",
      "{\"name\":\"overlong \xC0\xAF of some length\",\"alloc\":1}",
      "{\"name\":\"surrogate \xED\xA0\x80 of some length\",\"alloc\":1}",
      "{\"name\":\"cut \xE2\x82\",\"alloc\":1}",
      "{\"name\":\"control \x01 of some length\",\"alloc\":1}",
      // Names in the object form, good and bad, and of no form.
      R"({"name":{"b64":"/w=="},"alloc":1})",
      R"({"name":{"b64":"!!"},"alloc":1})",
      R"({"name":{"b64":"/w==","extra":1},"alloc":1})",
      R"({"name":5,"alloc":1})",
      R"({"name":["a"],"alloc":1})",
      // Numbers of every length around the words' sixteen digits and the
      // limits of 64 bits, signed and not.
      R"({"name":"a","alloc":1234567,"logical":12345678,"naive":123456789,"exclusive":1234567890123456,"files":12345678901234567,"dirs":1234567890123456789,"fid":12345678901234567890})",
      R"({"name":"a","alloc":18446744073709551615,"logical":0,"fid":10000000000000000000})",
      R"({"name":"a","alloc":18446744073709551616})",
      R"({"name":"a","alloc":99999999999999999999})",
      R"({"name":"a","alloc":184467440737095516150})",
      R"({"name":"a","alloc":1,"items":9223372036854775807,"growth":-9223372036854775808,"crtime":-0})",
      R"({"name":"a","alloc":1,"items":9223372036854775808})",
      R"({"name":"a","alloc":1,"growth":-9223372036854775809})",
      R"({"name":"a","alloc":-0})",
      R"({"name":"a","alloc":-1})",
      R"({"name":"a","alloc":1.0})",
      R"({"name":"a","alloc":1e3})",
      R"({"name":"a","alloc":12345678.5})",
      R"({"name":"a","alloc":1234567890123456E2})",
      R"({"name":"a","alloc":0123})",
      R"({"name":"a","alloc":1,"crtime":-1.5})",
      R"({"name":"a","alloc":1,"growth":1e999})",
      // Keys missing, null, given twice, escaped, near a known key, or of
      // the wrong type.
      R"({"alloc":1})",
      R"({"name":"a"})",
      R"({"name":null,"alloc":1})",
      R"({"name":"a","alloc":null})",
      R"({"name":"a","alloc":1,"alloc":2})",
      R"({"name":"a","alloc":1,"files":null,"files":4})",
      R"({"\u006eame":"a","\u0061lloc":1,"growth\u005fapprox":true})",
      R"({"name":"a","alloc":1,"allocx":"x","Alloc":[],"growth_approy":{},"volume_namex":null,"h\u0000":1})",
      R"({"name":"a","alloc":1,"kind":"no such kind","h":"1:0","logical":2})",
      R"({"name":"a","alloc":1,"kind":3})",
      R"({"name":"a","alloc":1,"h":5})",
      R"({"name":"a","alloc":1,"shared":"true"})",
      R"({"name":"a","alloc":1,"growth_unsure":1})",
      R"({"name":"a","alloc":1,"flags":[1]})",
      R"({"name":"a","alloc":1,"flags":["changed",null]})",
      R"({"name":"a","alloc":1,"children":{}})",
      R"({"name":"a","alloc":1,"children":[1]})",
      R"({"name":"a","alloc":1,"children":[{"name":"b"}]})",
      // Every key, spaces between every token, facts good and bad.
      " { \"h\" : \"7:0\" , \"name\" : \"/r\" , \"kind\" : \"dir\" , "
      "\"alloc\" : 10 , \"logical\" : 9 , \"naive\" : 11 , \"exclusive\" : 8 "
      ", \"files\" : 2 , \"dirs\" : 1 , \"items\" : 3 , \"shared\" : true , "
      "\"flags\" : [ \"changed\" , \"stale\" ] , \"growth\" : -5 , "
      "\"growth_approx\" : false , \"growth_unsure\" : true , \"fid\" : 77 , "
      "\"crtime\" : 1700000000 , \"children\" : [ { \"name\" : \"b\" , "
      "\"alloc\" : 6 } ] } ",
      R"({"name":"Data","alloc":9,"kind":"volume","capacity":12,"index":{"created":"2026-01-01T00:00:00Z","stale":true},"includes":{"snapshots":"x"},"path":5,"inside":{"b64":"!!"},"volume_name":{"b64":"/w=="}})",
      R"({"name":"a","alloc":1,"path":"/x","path":null,"capacity":3,"capacity":4})",
      // Deep folders, within the lines' nesting limit.
      deep,
  };
  // No case states its outcome: the document's is worked out once and both lines are held to it,
  // so a new case needs only its text.
  for (const std::string& text : cases) {
    const std::optional<TreeNode> document = FromDocument(text);
    // At the line's end, and followed by enough for words to the end.
    for (const std::string& line :
         {R"({"id":1,"node":)" + text + "}",
          R"({"id":1,"node":)" + text + R"(,"after":"more than a word"})"}) {
      Result<Response> reply = DecodeResponse(line);
      EXPECT_EQ(reply.has_value(), document.has_value()) << line;
      if (reply && document) {
        EXPECT_EQ(reply->node, document) << line;
      }
      // The scanner may give up on a line that the full reader accepts, as it does when alloc is
      // given twice, so an empty result is no failure.
      const std::optional<ReplyParts> quick =
          ReadWellFormedReply(line, kMaxLineDepth);
      if (quick) {
        // This also runs when the document failed: a node is then compared with an empty optional,
        // so accepting a bad node is caught.
        EXPECT_EQ(quick->node, document) << line;
      }
    }
  }
}

TEST(TreeNodeTest, LenientDiskViewFactsAreDroppedAlone) {
  // Five of the six disk facts are bad, each in its own way. They must vanish without failing the
  // node or taking the good volume_name with them.
  Result<TreeNode> node = DecodeBothWays((R"({
      "name":"Data","alloc":9,"kind":"volume","capacity":"lots",
      "index":{"stale":true},"includes":{"snapshots":"x"},
      "path":5,"inside":{"b64":"!!"},"volume_name":{"b64":"/w=="}})"));
  ASSERT_TRUE(node.has_value()) << node.error().message();
  EXPECT_EQ(node->kind, NodeKind::volume);
  EXPECT_FALSE(node->disk->capacity);
  EXPECT_FALSE(node->disk->index);
  EXPECT_FALSE(node->disk->includes);
  EXPECT_FALSE(node->disk->path);
  EXPECT_FALSE(node->disk->inside);
  // In Base64 "/" is 63 and "w" is 48, bits 111111 and 110000, whose first eight make the single
  // byte 0xFF.
  EXPECT_EQ(node->disk->volumeName, NodeName("\xFF"));
}

TEST(TreeNodeTest, FullNode) {
  // Null for items and children counts as an absent key, and the unknown keys "other" and
  // "carried" are passed over.
  Result<TreeNode> node = DecodeBothWays((R"({
      "h":"1:7","name":"x","kind":"folder","alloc":10,"logical":4,"naive":12,
      "exclusive":8,"files":3,"dirs":1,"items":null,"shared":false,
      "flags":["changed","stale"],"growth":-5,"growth_approx":true,
      "growth_unsure":false,"fid":77,"crtime":-3,"children":null,
      "index":{"created":"2026-01-01T00:00:00Z","created_age_s":5,
               "stale":false,"stale_after_s":60.5,"other":1},
      "includes":{"snapshots":3,"carried":9}})"));
  ASSERT_TRUE(node.has_value()) << node.error().message();
  // A handle, when given, is the whole id; kind and name play no part.
  EXPECT_EQ(node->id(), "1:7");
  // A kind that is a string but not a known one becomes unknown, whereas a number there fails the
  // node.
  EXPECT_EQ(node->kind, NodeKind::unknown);
  // Given explicitly, naive and exclusive keep their own values instead of taking alloc's 10.
  EXPECT_EQ(node->naive, 12u);
  EXPECT_EQ(node->exclusive, 8u);
  EXPECT_EQ(node->flags, (std::vector<std::string>{"changed", "stale"}));
  EXPECT_EQ(node->growth, -5);
  EXPECT_EQ(node->growthApprox, true);
  EXPECT_EQ(node->crtime, -3);
  EXPECT_FALSE(node->shared());
  EXPECT_EQ(node->disk->index,
            (TreeNode::IndexAge{"2026-01-01T00:00:00Z", 5.0, false, 60.5}));
  EXPECT_EQ(node->disk->includes, TreeNode::Includes{3});
}

TEST(TreeNodeTest, IdsOfNamesThatDisplayAlikeDiffer) {
  // No handle is set on these nodes, so their ids rest on kind and name alone. The first name
  // holds a real tab, the second a backslash and a t.
  TreeNode tab{.name = NodeName("a\tb"), .kind = NodeKind::file};
  TreeNode escaped{.name = NodeName("a\\tb"), .kind = NodeKind::file};
  // Neither byte can occur in UTF-8, so a display that replaces bad bytes would show both names
  // alike.
  TreeNode invalid1{.name = NodeName("\xFF"), .kind = NodeKind::file};
  TreeNode invalid2{.name = NodeName("\xFE"), .kind = NodeKind::file};
  // A plain name equal to another name's Base64 text.
  TreeNode lookalike{.name = NodeName("/w=="), .kind = NodeKind::file};
  EXPECT_EQ(escaped.id(), "file:a\\tb");
  EXPECT_NE(tab.id(), escaped.id());
  EXPECT_NE(invalid1.id(), invalid2.id());
  // "/w==" is the Base64 text of \xFF, so an id that used that text unmarked would clash with this
  // plain name.
  EXPECT_NE(invalid1.id(), lookalike.id());
  // Valid text beyond ASCII goes into the id unchanged.
  TreeNode rest{.name = NodeName("smaller objects\u2026"),
                .kind = NodeKind::rest};
  EXPECT_EQ(rest.id(), "rest:smaller objects\u2026");
}

TEST(TreeNodeTest, Ancestor) {
  EXPECT_EQ(
      DecodeAs<Ancestor>(ParseJson(R"({"h":"1:0","name":{"b64":"/w=="}})")),
      (Ancestor{"1:0", NodeName("\xFF")}));
  // Each text leaves out one of the two keys, and both are required; a node, by contrast, may lack
  // its handle.
  EXPECT_FALSE(DecodeAs<Ancestor>(ParseJson(R"({"name":"a"})")).has_value());
  EXPECT_FALSE(DecodeAs<Ancestor>(ParseJson(R"({"h":"1:0"})")).has_value());
}

}  // namespace
}  // namespace brevane::kit
