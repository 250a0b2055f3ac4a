/*
 * Turns the benchmark records into JSON. ResultDocument assigns whole records and lists, and the
 * library finds the to_json overload for each by its argument type. The ordered JSON type keeps
 * keys as inserted, so the order of the statements here is the order in the file.
 */
#include "bench/records.h"

#include "cli/json.h"

namespace brevane::bench {
namespace {

// Empty lists are written as null, as the result file has always had them.
template <class T>
nlohmann::ordered_json List(const std::vector<T>& items) {
  if (items.empty()) return nullptr;
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const T& item : items) out.push_back(item);
  return out;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const Tool& t) {
  // Each inner pair starts with a string, which makes the outer list an object and not an array. A
  // 2 s limit is written as 2000000000.
  out = {{"Name", t.Name},
         {"Version", t.Version},
         {"Argv", t.Argv},
         {"Required", t.Required},
         {"Timeout", t.Timeout.count()}};
}

void to_json(nlohmann::ordered_json& out, const Skipped& s) {
  out = {{"Name", s.Name}, {"Reason", s.Reason}};
}

void to_json(nlohmann::ordered_json& out, const Run& r) {
  out = {{"Tool", r.Tool},
         {"Repeat", r.Repeat},
         {"Wall", r.Wall.count()},
         {"MaxRSS", r.MaxRSS},
         {"ExitCode", r.ExitCode},
         {"Err", r.Err},
         {"Timeout", r.Timeout.count()}};
  // An absent key means no count was taken, which a written 0 could not tell apart from an empty
  // tree.
  if (r.Files) out["Files"] = *r.Files;
}

void to_json(nlohmann::ordered_json& out, const Summary& s) {
  out = {{"Tool", s.Tool},
         {"N", s.N},
         {"Median", s.Median.count()},
         {"P95", s.P95.count()},
         {"MedianRSS", s.MedianRSS},
         {"Failures", s.Failures}};
}

void to_json(nlohmann::ordered_json& out, const Env& e) {
  out = nlohmann::ordered_json::object();
  out["Time"] = cli::FormatRFC3339Nano(e.Time, cli::LocalOffset(e.Time));
  out["Host"] = e.Host;
  out["OS"] = e.OS;
  out["CPUs"] = e.CPUs;
  out["Statfs"] = e.Statfs;
  out["Competing"] = List(e.Competing);
  out["Target"] = e.Target;
  out["TargetFiles"] = e.TargetFiles;
  out["TargetAlloc"] = e.TargetAlloc;
  out["Tools"] = List(e.Tools);
  out["Skipped"] = List(e.Skipped);
}

std::string ResultDocument(const Env& env, const std::vector<Run>& runs,
                           const std::vector<Summary>& summary,
                           const Status& verdict) {
  // The top level is a table: its keys are written in sorted order.
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  // Nothing sorts these keys later: a new one has to be inserted at its alphabetical place.
  doc["env"] = env;
  doc["runs"] = List(runs);
  doc["summary"] = List(summary);
  doc["verdict"] = verdict ? std::string("<nil>") : verdict.error().message();
  return cli::DumpJSON(doc, true);
}

}  // namespace brevane::bench
