/*
 * Formats the small pieces of text and the byte count that the traces' lines are put together
 * from, each from its arguments alone.
 */
#include "app/trace/trace_texts.h"

#include "app/format/number_text.h"
#include "app/format/whole_bytes.h"

namespace brevane::ui::TraceText {

std::string sizes(const kit::VNode& node) {
  return kit::NumberText::list(
      std::vector<double>(node.a.begin(), node.a.end()));
}

std::uint64_t lastBytes(const kit::VNode& node, double unit) {
  // back() needs at least one size, so a node without sizes is answered before it is read.
  if (node.a.empty()) return 0;
  return kit::wholeBytes(node.a.back() * unit);
}

std::string list(const std::vector<int>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

std::string quoted(const std::string& id) { return "\"" + id + "\""; }

std::string orNil(const std::optional<std::string>& text) {
  return text.value_or("nil");
}

}  // namespace brevane::ui::TraceText
