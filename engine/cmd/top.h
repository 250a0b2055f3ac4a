#pragma once

#include <chrono>
#include <string>

#include "cmd/command.h"

namespace brevane::cmd {

// `brevane top [/] [--root DIR] [--n N] [--min SIZE] [--by METRIC]
// [--base BASE] [--json] [--max-age D]`: the largest non-overlapping
// directories of the indexed roots, or with --by growth the causes of
// growth since the base time; never scans.
Status runTop(Args args);

// `top --by growth`.
Status runTopGrowth(const std::string& root, const std::string& base_text,
                    bool json, std::chrono::nanoseconds max_age);

}  // namespace brevane::cmd
