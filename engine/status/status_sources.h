// The growth and forecast parts of the status documents, kept apart from
// the rest so that each comes from its own report.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/time.h"
#include "errors/error.h"
#include "store/store.h"

namespace brevane::status {

// The checked growth base: "Nd" (whole days) or a positive duration.
// Anything else is exit status 2, "bad base "X" (1h, 24h, 7d or a
// duration)".
Result<std::chrono::nanoseconds> statusBase(std::string_view text);

// What every overview report starts from: its checked growth base, the
// time it is made, the store directory and the index store inside it.
struct ReportStart {
  std::chrono::nanoseconds base{};
  cli::Time now{};
  std::string store_dir;
  std::string index_dir;
};
Result<ReportStart> reportStart(std::string_view base);

// The forecast object, with the Data volume's available bytes and capacity
// of its newest sample (none without samples), or the error that stands in
// its place.
struct ForecastPart {
  nlohmann::json doc;
  std::optional<std::uint64_t> avail;
  std::optional<std::uint64_t> capacity;
};
Result<ForecastPart> statusForecast(cli::Time now);

// The growth document of the entries since the base, and its one line for
// the text (null and empty when growth cannot be reported).
struct GrowthPart {
  nlohmann::json doc;
  std::string line;
};
GrowthPart statusGrowth(const std::string& store_dir,
                        std::span<const store::Entry> entries,
                        const std::string& data_uuid, std::string_view base,
                        std::chrono::nanoseconds base_dur, cli::Time now);

}  // namespace brevane::status
