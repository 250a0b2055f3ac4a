#include "report/explain.h"

namespace brevane::report {

// The records are built in field order and handed on as plain documents,
// whose keys the JSON writer sorts.
nlohmann::json probesJSON(const ExplainResult& r) {
  nlohmann::json probes = nlohmann::json::object();
  for (const auto& [name, p] : r.Probes) {
    nlohmann::json one = nlohmann::json::object();
    if (!p.skipped.empty()) one["skipped"] = p.skipped;
    one["timed_out"] = p.timed_out;
    if (!p.error.empty()) one["error"] = p.error;
    probes[name] = std::move(one);
  }
  return probes;
}

nlohmann::json gitJSON(const ExplainResult& r) {
  if (!r.Git) return nullptr;
  nlohmann::ordered_json git = *r.Git;
  return nlohmann::json(git);
}

}  // namespace brevane::report
