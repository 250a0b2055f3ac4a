/*
 * Turns one reply line into a TreeNode tree and a JSON document of everything else, handling the
 * parser's events as they come. ReadReply drives a Reader, whose callbacks route events to a
 * capture document while a compound value inside a node is open, to the frame of the innermost
 * open node, or to the document for the rest. The capture has to be tested before the frames,
 * because the node that owns it is still on the stack. A callback that returns false ends the
 * parse, and the first error recorded is the one reported.
 */
#include "app/client/reply_reader.h"

#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "app/records/node_key.h"

namespace brevane::kit {
namespace {

using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

// One node being read.
struct Frame {
  TreeNode node;
  std::string key;
  NodeKey slot = NodeKey::other;
  bool haveName = false;
  bool haveAlloc = false;
  // Held outside the node until its end, because their fallback is alloc, and alloc may come after
  // them in the object.
  std::optional<std::uint64_t> naive;
  std::optional<std::uint64_t> exclusive;
  bool inChildren = false;  // between the children's [ and ]
  Json lenient;             // the lenient keys, decoded at the end (null: none)
};

// The callbacks that sax_parse calls. A Reader serves one line, as its state is not reset, and
// must stay where it is: top_ and capture_ refer to its own parts.rest and captured_, so after a
// move they would still write into the old object.
class Reader {
 public:
  ReplyParts parts;
  std::optional<Error> error;

  Reader() : top_(parts.rest, false) {}

  bool null() {
    if (Capturing()) return Forward([](DomParser& p) { return p.null(); });
    if (nodePending_) return NodeValue(Json());
    if (!nodes_.empty()) return NodeScalar(Json());
    return top_.null();
  }
  bool boolean(bool v) {
    if (Capturing()) return Forward([&](DomParser& p) { return p.boolean(v); });
    if (nodePending_) return NodeValue(Json(v));
    if (!nodes_.empty()) return NodeScalar(Json(v));
    return top_.boolean(v);
  }
  bool number_integer(std::int64_t v) {
    if (Capturing()) {
      return Forward([&](DomParser& p) { return p.number_integer(v); });
    }
    if (nodePending_) return NodeValue(Json(v));
    if (!nodes_.empty()) return NodeScalar(Json(v));
    return top_.number_integer(v);
  }
  bool number_unsigned(std::uint64_t v) {
    if (Capturing()) {
      return Forward([&](DomParser& p) { return p.number_unsigned(v); });
    }
    if (nodePending_) return NodeValue(Json(v));
    if (!nodes_.empty()) return NodeScalar(Json(v));
    return top_.number_unsigned(v);
  }
  bool number_float(double v, const std::string& s) {
    if (Capturing()) {
      return Forward([&](DomParser& p) { return p.number_float(v, s); });
    }
    if (nodePending_) return NodeValue(Json(v));
    if (!nodes_.empty()) return NodeScalar(Json(v));
    return top_.number_float(v, s);
  }
  bool string(std::string& v) {
    if (Capturing()) return Forward([&](DomParser& p) { return p.string(v); });
    if (nodePending_) return NodeValue(Json(v));
    if (!nodes_.empty()) return NodeString(v);
    return top_.string(v);
  }
  bool binary(Json::binary_t&) { return Fail("unexpected binary value"); }

  bool start_object(std::size_t n) {
    if (Capturing()) {
      ++captureDepth_;
      return Forward([&](DomParser& p) { return p.start_object(n); });
    }
    if (nodePending_) {
      nodePending_ = false;
      nodes_.emplace_back();
      return true;
    }
    if (!nodes_.empty()) {
      Frame& f = nodes_.back();
      if (f.inChildren) {
        // This can move the frames to new storage, so f must not be used after it.
        nodes_.emplace_back();
        return true;
      }
      // A name may be written as an object with a b64 key. An unknown key's object is captured
      // too, though its value is dropped: otherwise its inner keys would be taken for the node's
      // own.
      if (f.slot == NodeKey::name || f.slot == NodeKey::lenient ||
          f.slot == NodeKey::other) {
        return StartCapture().start_object(n);
      }
      return Fail(f, "expected " + Expected(f.slot));
    }
    ++depth_;
    return top_.start_object(n);
  }
  bool end_object() {
    if (Capturing()) {
      --captureDepth_;
      if (!Forward([](DomParser& p) { return p.end_object(); })) return false;
      return captureDepth_ == 0 ? EndCapture() : true;
    }
    if (!nodes_.empty()) return EndNode();
    --depth_;
    return top_.end_object();
  }
  bool start_array(std::size_t n) {
    if (Capturing()) {
      ++captureDepth_;
      return Forward([&](DomParser& p) { return p.start_array(n); });
    }
    if (nodePending_) return NodeValue(Json::array());
    if (!nodes_.empty()) {
      Frame& f = nodes_.back();
      // The number of children finished so far is the index of the faulty element: after two good
      // ones the message reads "node: children: [2]: expected an object".
      if (f.inChildren)
        return Fail(f, "[" + std::to_string(f.node.children.size()) +
                           "]: expected an object");
      if (f.slot == NodeKey::children) {
        f.inChildren = true;
        return true;
      }
      if (f.slot == NodeKey::flags || f.slot == NodeKey::lenient ||
          f.slot == NodeKey::other) {
        return StartCapture().start_array(n);
      }
      return Fail(f, "expected " + Expected(f.slot));
    }
    ++depth_;
    return top_.start_array(n);
  }
  bool end_array() {
    if (Capturing()) {
      --captureDepth_;
      if (!Forward([](DomParser& p) { return p.end_array(); })) return false;
      return captureDepth_ == 0 ? EndCapture() : true;
    }
    if (!nodes_.empty()) {
      // Only the children list can close here, as other arrays inside a node are captured or
      // refused.
      nodes_.back().inChildren = false;
      return true;
    }
    --depth_;
    return top_.end_array();
  }
  bool key(std::string& k) {
    if (Capturing()) return Forward([&](DomParser& p) { return p.key(k); });
    if (!nodes_.empty()) {
      Frame& f = nodes_.back();
      f.key = k;
      f.slot = NodeKeyOf(k);
      return true;
    }
    // A key given twice is refused: which of the two is meant cannot be
    // told (an id twice could answer either request).
    if (depth_ == 1 && !topKeys_.insert(k).second) {
      return Fail("key \"" + k + "\" given twice");
    }
    // The key is withheld from top_, so its value must be too: nodePending_ diverts the next
    // event. Depth 1 means the outermost object; in [{"node":1}] the key sits at depth 2 and stays
    // ordinary.
    if (depth_ == 1 && k == "node") {
      nodePending_ = true;
      return true;
    }
    return top_.key(k);
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) {
    if (!error) error = Error(e.what());
    (void)position;
    (void)token;
    return false;
  }

 private:
  bool Capturing() const { return captureDepth_ > 0; }

  template <class F>
  bool Forward(F f) {
    return f(*capture_);
  }

  // Opens a separate parser for the compound value that starts now. The caller must pass the
  // opening event on to the returned parser; it is already counted as depth 1.
  DomParser& StartCapture() {
    captured_ = Json();
    capture_ = std::make_unique<DomParser>(captured_, false);
    captureDepth_ = 1;
    return *capture_;
  }

  // The parser goes first because it refers to captured_, which is then moved out. The finished
  // value takes the same path as a scalar of the current key.
  bool EndCapture() {
    capture_.reset();
    return NodeScalar(std::move(captured_));
  }

  bool Fail(std::string message) {
    if (!error) error = Error(std::move(message));
    return false;
  }
  // Only the innermost node's key is named, not the way down to it: a bad alloc three levels deep
  // still reads "node: alloc: ...".
  bool Fail(const Frame& f, const std::string& message) {
    return Fail("node: " + f.key + ": " + message);
  }

  static std::string Expected(NodeKey slot) {
    switch (slot) {
      case NodeKey::alloc:
      case NodeKey::logical:
      case NodeKey::naive:
      case NodeKey::exclusive:
      case NodeKey::files:
      case NodeKey::dirs:
      case NodeKey::fid:
        return "an unsigned integer";
      case NodeKey::items:
      case NodeKey::growth:
      case NodeKey::crtime:
        return "an integer";
      case NodeKey::shared:
      case NodeKey::growthApprox:
      case NodeKey::growthUnsure:
        return "a boolean";
      case NodeKey::flags:
        return "a list";
      case NodeKey::children:
        return "a list";
      default:
        return "a string";
    }
  }

  // The value of the top-level "node".
  bool NodeValue(const Json& v) {
    nodePending_ = false;
    if (v.is_null()) return true;
    return Fail("node: expected an object");
  }

  // Stores handle and name by moving the parser's own string, with no Json value in between. A
  // string for a slot such as files goes on to NodeScalar, where Decode judges it.
  bool NodeString(std::string& v) {
    Frame& f = nodes_.back();
    if (f.inChildren) return Fail(f, "expected an object");
    switch (f.slot) {
      case NodeKey::handle:
        f.node.handle = std::move(v);
        return true;
      case NodeKey::name:
        f.node.name = NodeName(std::move(v));
        f.haveName = true;
        return true;
      case NodeKey::kind:
        f.node.kind = NodeKindFromRaw(v).value_or(NodeKind::unknown);
        return true;
      default:
        return NodeScalar(Json(std::move(v)));
    }
  }

  // A scalar, or a captured value, of the current key.
  bool NodeScalar(Json v) {
    Frame& f = nodes_.back();
    if (f.inChildren) return Fail(f, "expected an object");
    if (f.slot == NodeKey::other) return true;
    if (f.slot == NodeKey::lenient) {
      // The first lenient key turns the null Json into an object, which tells EndNode there is
      // something to decode. Null values are stored too, as this comes before the null check.
      f.lenient[f.key] = std::move(v);
      return true;
    }
    if (v.is_null()) {
      if (f.slot == NodeKey::name || f.slot == NodeKey::alloc) {
        return Fail(f, "missing");
      }
      return true;  // absent: the default stays
    }
    Status s;
    TreeNode& n = f.node;
    switch (f.slot) {
      case NodeKey::name:
        s = Decode(v, n.name);
        f.haveName = true;
        break;
      case NodeKey::alloc:
        s = Decode(v, n.alloc);
        f.haveAlloc = true;
        break;
      case NodeKey::logical:
        s = Decode(v, n.logical);
        break;
      case NodeKey::naive:
        s = Into(v, f.naive);
        break;
      case NodeKey::exclusive:
        s = Into(v, f.exclusive);
        break;
      case NodeKey::files:
        s = Into(v, n.files);
        break;
      case NodeKey::dirs:
        s = Into(v, n.dirs);
        break;
      case NodeKey::items:
        s = Into(v, n.items);
        break;
      case NodeKey::shared:
        s = Into(v, n.sharedFlag);
        break;
      case NodeKey::flags:
        s = Into(v, n.flags);
        break;
      case NodeKey::growth:
        s = Into(v, n.growth);
        break;
      case NodeKey::growthApprox:
        s = Into(v, n.growthApprox);
        break;
      case NodeKey::growthUnsure:
        s = Into(v, n.growthUnsure);
        break;
      case NodeKey::fid:
        s = Into(v, n.fid);
        break;
      case NodeKey::crtime:
        s = Into(v, n.crtime);
        break;
      case NodeKey::handle:
      case NodeKey::kind:
      case NodeKey::children:
        s = brevane::Fail("expected " + Expected(f.slot));
        break;
      case NodeKey::lenient:
      case NodeKey::other:
        break;
    }
    if (!s) return Fail(f, s.error().message());
    return true;
  }

  template <class T>
  static Status Into(const Json& v, std::optional<T>& out) {
    T value{};
    if (Status s = Decode(v, value); !s) return s;
    out = std::move(value);
    return {};
  }

  // Closes the innermost node: checks the two required keys, fills what depends on alloc, then
  // hands the node to its parent. With alloc 4096 and naive and exclusive absent or null, both
  // become 4096. Children are appended as they close, so they keep the order of the line.
  bool EndNode() {
    Frame& f = nodes_.back();
    if (!f.haveName) return Fail("node: name: missing");
    if (!f.haveAlloc) return Fail("node: alloc: missing");
    TreeNode& n = f.node;
    n.naive = f.naive.value_or(n.alloc);
    n.exclusive = f.exclusive.value_or(n.alloc);
    if (!f.lenient.is_null()) DecodeDiskFacts(f.lenient, n);
    // Moved out before pop_back, which destroys the frame that f and n refer to.
    TreeNode done = std::move(n);
    nodes_.pop_back();
    if (nodes_.empty()) {
      parts.node = std::move(done);
    } else {
      nodes_.back().node.children.push_back(std::move(done));
    }
    return true;
  }

  DomParser top_;
  int depth_ = 0;  // nesting of the top document outside `node`
  std::set<std::string> topKeys_;
  bool nodePending_ = false;
  std::vector<Frame> nodes_;
  std::unique_ptr<DomParser> capture_;
  Json captured_;
  // Open objects and arrays of the captured value; the capture ends when it returns to 0. For
  // [[1],[2]] it runs 1, 2, 1, 2, 1, 0.
  int captureDepth_ = 0;
};

}  // namespace

Result<ReplyParts> ReadReply(std::string_view line) {
  Reader reader;
  const bool ok = Json::sax_parse(line, &reader);
  if (!ok || reader.error) {
    return std::unexpected(reader.error.value_or(Error("bad JSON")));
  }
  // A line such as 3 or [1] is valid JSON and parses without error, so the type is checked here.
  if (!reader.parts.rest.is_object())
    return brevane::Fail("expected an object");
  return std::move(reader.parts);
}

}  // namespace brevane::kit
