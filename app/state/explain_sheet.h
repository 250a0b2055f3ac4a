// The explain panel's content for one folder: what the engine says about
// it and the totals of the places that share its blocks.
#pragma once

#include <QUuid>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/records/explain_facts.h"

namespace brevane::model {

struct ExplainSheet {
  // New for every sheet built, so the panel tells two sheets apart even
  // when they are about the same folder.
  QUuid id;
  // The explained node's name.
  std::string title;
  // The folder's path from the reply, as text; the node's name without one.
  std::string path;
  std::string verdict;
  std::optional<kit::ExplainFacts> facts;
  // A sharing place's path to that folder's size in bytes, for the places
  // that could be resolved (at most five).
  std::map<std::string, std::uint64_t> totals;
  // Set when a past tree's folder was explained through its present copy.
  std::optional<std::string> note;
};

}  // namespace brevane::model
