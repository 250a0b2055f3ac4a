#include "report/explain.h"

namespace brevane::report {

// A map from probe name (in name order) to records in field order.
nlohmann::ordered_json probesJSON(const ExplainResult& r) {
  nlohmann::ordered_json probes = nlohmann::ordered_json::object();
  for (const auto& [name, p] : r.Probes) {
    nlohmann::ordered_json one = nlohmann::ordered_json::object();
    if (!p.skipped.empty()) one["skipped"] = p.skipped;
    one["timed_out"] = p.timed_out;
    if (!p.error.empty()) one["error"] = p.error;
    probes[name] = std::move(one);
  }
  return probes;
}

nlohmann::ordered_json gitJSON(const ExplainResult& r) {
  if (!r.Git) return nullptr;
  return *r.Git;
}

}  // namespace brevane::report
