// How many bytes of saved scan history the engine may keep, as the
// Settings window offers it: five fixed choices, each a tag the engine's
// `config set history-budget` reads ("500MB"), and any other number of
// bytes as a tag of its own ("3000000000B"), so a budget set elsewhere is
// shown and never replaced.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::kit::HistoryBudget {

struct Choice {
  std::string_view tag;
  std::string_view label;
  std::uint64_t bytes;
};

// Decimal units.
inline constexpr std::array<Choice, 5> choices{{
    {"250MB", "250 MB", 250'000'000},
    {"500MB", "500 MB", 500'000'000},
    {"1GB", "1 GB", 1'000'000'000},
    {"2GB", "2 GB", 2'000'000'000},
    {"5GB", "5 GB", 5'000'000'000},
}};

// The engine's default budget, which it stores as 0.
inline constexpr std::string_view kDefaultTag = "default";

// The first choice of exactly these bytes, else the digits and "B".
std::string tag(std::uint64_t bytes);

// A tag's bytes: a decimal number (a fraction allowed) and "GB" (10^9) or
// "MB" (10^6), cut to whole bytes; or whole digits and "B". Anything else,
// and a number of bytes beyond 64 bits, fails. bytes(tag(n)) is n.
Result<std::uint64_t> bytes(std::string_view tag);

// Whether the tag is one of the five choices.
bool isChoice(std::string_view tag);

}  // namespace brevane::kit::HistoryBudget
