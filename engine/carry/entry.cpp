#include "carry/entry.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli/json.h"
#include "cli/json_parse.h"
#include "cli/names.h"

namespace brevane::carry {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

Result<std::string> PathOf(const json& v) {
  if (auto bytes = cli::decodeName(v)) return *std::move(bytes);
  return Fail("bad path");
}

Result<Entry> DecodeEntry(const json& v) {
  if (!v.is_object()) return Fail("entry is not an object");
  Entry e;
  auto path = PathOf(v.value("path", json()));
  if (!path) return std::unexpected(path.error());
  e.Path = std::move(*path);
  const json& top = v.value("top", json(false));
  if (!top.is_boolean()) return Fail("bad top");
  e.Top = top.get<bool>();
  for (auto [key, target] :
       {std::pair{"attributed", &e.Attributed}, std::pair{"naive", &e.Naive},
        std::pair{"exclusive", &e.Exclusive}}) {
    const json& n = v.value(key, json(0));
    if (!n.is_number_unsigned() && !(n.is_number_integer() && n >= 0)) {
      return Fail(std::string("bad ") + key);
    }
    *target = n.get<std::uint64_t>();
  }
  const json& at = v.value("measured_at", json());
  if (at.is_string()) {
    auto t = cli::ParseRFC3339(at.get<std::string>());
    if (!t) return std::unexpected(t.error().Wrap("measured_at"));
    e.MeasuredAt = *t;
  } else if (!at.is_null()) {
    return Fail("bad measured_at");
  }
  for (auto [key, target] :
       {std::pair{"reason", &e.Reason}, std::pair{"source", &e.Source}}) {
    const json& s = v.value(key, json(""));
    if (!s.is_string()) return Fail(std::string("bad ") + key);
    *target = s.get<std::string>();
  }
  return e;
}

}  // namespace

std::string EncodeEntries(const std::vector<Entry>& entries) {
  ordered_json list = ordered_json::array();
  for (const Entry& e : entries) {
    ordered_json o;
    o["path"] = ordered_json(cli::encodeName(e.Path));
    o["top"] = e.Top;
    o["attributed"] = e.Attributed;
    o["naive"] = e.Naive;
    o["exclusive"] = e.Exclusive;
    o["measured_at"] =
        cli::FormatRFC3339Nano(e.MeasuredAt, cli::LocalOffset(e.MeasuredAt));
    o["reason"] = e.Reason;
    if (!e.Source.empty()) o["source"] = e.Source;
    list.push_back(std::move(o));
  }
  ordered_json doc;
  doc["entries"] = std::move(list);
  return cli::DumpJSON(doc, true) + "\n";
}

Result<std::vector<Entry>> DecodeEntries(std::string_view text) {
  auto parsed = cli::ParseJSON(text);
  if (!parsed) return std::unexpected(parsed.error().Wrap("bad JSON"));
  const json& doc = *parsed;
  if (!doc.is_object()) return Fail("not a JSON object");
  const json& list = doc.value("entries", json::array());
  if (!list.is_array() && !list.is_null()) return Fail("entries: not a list");
  std::vector<Entry> out;
  if (list.is_null()) return out;
  for (const json& v : list) {
    auto e = DecodeEntry(v);
    if (!e) return std::unexpected(e.error().Wrap("entries"));
    out.push_back(std::move(*e));
  }
  return out;
}

bool AtOrBelow(std::string_view path, std::string_view folder) {
  if (path == folder) return true;
  if (folder == "/") return path.starts_with('/');
  return path.size() > folder.size() && path.starts_with(folder) &&
         path[folder.size()] == '/';
}

void SortByPath(std::vector<Entry>& entries) {
  std::ranges::stable_sort(entries, {}, &Entry::Path);
}

}  // namespace brevane::carry
