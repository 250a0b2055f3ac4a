/*
 * Turns a `stops` reply into a StopsDoc, and that into the list for the time bar. `of` checks the
 * reply's outcome and passes its line to `decode`, which parses the JSON and runs the Decode
 * overloads, the document's one reaching those of its entries. Times stay text until `bar` or
 * `oldest` parses them, so a malformed time costs one entry and not the document.
 */
#include "app/history/stops_doc.h"

#include <algorithm>

#include "app/client/response.h"
#include "cli/json_parse.h"

namespace brevane::kit {

Status Decode(const Json& value, StopsDoc::Stop& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("at", out.at)
      .strict("tree", out.tree)
      .strict("now", out.now)
      .status();
}

Status Decode(const Json& value, StopsDoc::Total& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("at", out.at)
      .strict("used", out.used)
      .strict("free", out.free)
      .status();
}

Status Decode(const Json& value, StopsDoc& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("stops", out.stops)
      .strict("totals", out.totals)
      .strict("floor", out.floor)
      .strict("history_bytes", out.historyBytes)
      .strict("history_budget", out.historyBudget)
      .status();
}

Json StopsDoc::request(std::string_view root) {
  return Json{{"root", std::string(root)}};
}

Json StopsDoc::requestDisk() { return Json{{"disk", true}}; }

Result<StopsDoc> StopsDoc::decode(std::string_view raw) {
  Result<Json> json = cli::ParseJSON(raw);
  if (!json) return std::unexpected(json.error());
  return DecodeAs<StopsDoc>(*json);
}

std::optional<StopsDoc> StopsDoc::of(const Response& reply) {
  // Compared with false rather than negated, so a reply whose `ok` was left unset still passes.
  if (reply.ok == false || reply.error || !reply.raw) return std::nullopt;
  Result<StopsDoc> doc = decode(*reply.raw);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

std::vector<HistoryStop> StopsDoc::bar() const {
  std::vector<HistoryStop> out;
  for (const Total& total : totals.value_or(std::vector<Total>{})) {
    if (Result<Time> at = ParseRFC3339(total.at)) {
      out.push_back({*at, false, false, std::nullopt});
    }
  }
  for (const Stop& stop : stops) {
    if (Result<Time> at = ParseRFC3339(stop.at)) {
      // A stop that does not say otherwise has a tree and is not the current moment.
      out.push_back(
          {*at, stop.tree.value_or(true), stop.now.value_or(false), stop.at});
    }
  }
  // Totals were appended first, and only a stable sort keeps them ahead of stops at an equal time.
  std::stable_sort(
      out.begin(), out.end(),
      [](const HistoryStop& a, const HistoryStop& b) { return a.at < b.at; });
  return out;
}

std::optional<Time> StopsDoc::oldest() const {
  std::optional<Time> out;
  for (const Stop& stop : stops) {
    // The stops may come in any order, so each one is compared.
    if (Result<Time> at = ParseRFC3339(stop.at); at && (!out || *at < *out)) {
      out = *at;
    }
  }
  return out;
}

}  // namespace brevane::kit
