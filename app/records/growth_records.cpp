/*
 * Reads the forecast and growth records from JSON and words a report's total. Each Decode insists
 * on an object before it hands the keys to Fields, whose status() is the result. Nested lists go
 * through the overloads for their element types: a report's to Culprit and Compared, a culprit's
 * to ChildDelta.
 */
#include "app/records/growth_records.h"

#include "app/format/format.h"

namespace brevane::kit {

// An absent list and an empty one both mean no history.
bool GrowthReport::hasHistory() const { return roots && !roots->empty(); }

// An absent flag counts as sure, so a single explicit true is what marks the total.
bool GrowthReport::anyUnsure() const {
  for (const Culprit& c : culprits) {
    if (c.unsure.value_or(false)) return true;
  }
  if (roots) {
    for (const Compared& r : *roots) {
      if (r.unsure.value_or(false)) return true;
    }
  }
  return false;
}

std::string GrowthReport::totalText() const {
  // The sign is already part of number, so the mark goes before it: 1500000000 with one unsure
  // root gives "≈ +1.5 GB".
  const std::string number = Format::signedSize(totalGrowth, false);
  return anyUnsure() ? "\u2248 " + number : number;
}

Status Decode(const Json& value, Forecast& out) {
  if (Status s = ExpectObject(value); !s) return s;
  // No key is required here, so even an empty object decodes, with every field absent.
  return Fields(value)
      .strict("avail", out.avail)
      .strict("capacity", out.capacity)
      .strict("primary_window", out.primaryWindow)
      .strict("filling", out.filling)
      .strict("eta_full_s", out.etaFullS)
      .strict("confidence", out.confidence)
      .strict("severity", out.severity)
      .strict("samples", out.samples)
      .status();
}

Status Decode(const Json& value, Culprit& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("kind", out.kind)
      .required("label", out.label)
      .strict("path", out.path)
      .required("delta", out.delta)
      .required("delta_h", out.deltaH)
      .strict("approx", out.approx)
      .strict("unsure", out.unsure)
      .strict("spread", out.spread)
      .strict("growing_children", out.growingChildren)
      .strict("top_children", out.topChildren)
      .status();
}

Status Decode(const Json& value, Culprit::ChildDelta& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("path", out.path)
      .required("delta", out.delta)
      .required("delta_h", out.deltaH)
      .strict("unsure", out.unsure)
      .status();
}

Status Decode(const Json& value, GrowthReport& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("base", out.base)
      .required("total_growth", out.totalGrowth)
      .required("culprits", out.culprits)
      .strict("roots", out.roots)
      .status();
}

Status Decode(const Json& value, GrowthReport::Compared& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("root", out.root)
      .strict("unsure", out.unsure)
      .status();
}

}  // namespace brevane::kit
