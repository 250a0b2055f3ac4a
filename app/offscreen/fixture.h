// The data of an off-screen run: a root's tree in the form of the serve
// protocol's tree reply, with the disk figures, forecast and culprits that
// the engine's status reply gives. Read from a JSON file (the document
// `brevane query fixture` writes) or built from a live engine, and checked
// before anything is drawn, since a fixture may come from anywhere.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/growth_records.h"
#include "app/records/small_records.h"
#include "app/records/tree_node.h"
#include "errors/error.h"

namespace brevane::ui {

struct Fixture {
  std::string root;
  std::uint64_t avail = 0;
  std::uint64_t capacity = 0;
  std::optional<kit::Forecast> forecast;
  std::optional<std::map<std::string, kit::GrowthReport>> culprits;
  kit::TreeNode node;
  std::optional<std::uint64_t> diskCapacity;  // "disk_capacity"
  std::optional<std::string> at;              // RFC 3339
  std::optional<std::vector<kit::NeverScanned>>
      neverScanned;  // "never_scanned"

  // Decodes a fixture document with the engine replies' reader: nesting
  // past the reader's depth limit is refused before anything recursive
  // runs. Required: root, avail, capacity and node; null counts as absent;
  // other keys are ignored. Errors name the key ("avail: missing").
  static Result<Fixture> decode(std::string_view text);
  // Reads and decodes the file. Errors: "cannot read PATH: REASON", or
  // decode's.
  static Result<Fixture> read(const std::string& path);
};

}  // namespace brevane::ui
