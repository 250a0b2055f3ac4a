// Past trees: a root as one of its growth summaries recorded it (the root
// and every directory of at least 16 MiB, without node handles), for
// `tree` with `at` and for the disk view at a stop. Read summaries are
// cached by the server, at most kPastTrees, the least recently used
// evicted first; summary files are named by their time and never
// rewritten, so an entry is never stale.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "cli/time.h"
#include "errors/error.h"
#include "growth/compare.h"
#include "serve/growth.h"
#include "serve/request.h"
#include "serve/server.h"

namespace brevane::serve {

inline constexpr std::size_t kPastTrees = 8;

struct PastTree {
  growth::Tree tree;
  const growth::Summary& S() const { return tree.S(); }
  const growth::View& view() const { return tree.view(); }
};

// The past tree of the root's newest summary at or before t; "no history
// of ROOT at or before T" when there is none.
Result<std::shared_ptr<const PastTree>> summaryAt(Server& s,
                                                  const std::string& root,
                                                  cli::Time t);

// The reply of `tree` with `at`, or nothing when the live tree answers
// (at is at or after the root's newest saved index).
Result<std::optional<nlohmann::json>> treeAt(Server& s, const Request& req);

// Growth of a past tree against base (a stop's time, or a span before the
// tree's time); writes growth_base / growth_error into reply.
Result<std::shared_ptr<const GrowthLookup>> growthAt(Server& s,
                                                     const std::string& root,
                                                     const PastTree& past,
                                                     const std::string& base,
                                                     nlohmann::json& reply);

// The past node of record pos with its children rings levels deep; rows
// below min and the rest of the parent merge into one "smaller items" row.
nlohmann::json pastNode(const PastTree& past, std::uint32_t pos,
                        const std::string& path, std::int64_t rings,
                        std::uint64_t min, std::int64_t& budget,
                        const GrowthLookup* lookup);

// The root as it was at t with its history object, for the disk view; no
// node when the root had no history yet then.
Result<std::optional<nlohmann::json>> rootAt(
    Server& s, const std::string& root, cli::Time t, const std::string& base,
    std::int64_t rings, std::uint64_t min, std::int64_t& budget,
    nlohmann::json& growth);

// The history object of a view at a stop: the stop's time, the size floor
// of the summaries and that they are thinned.
nlohmann::json HistoryDoc(cli::Time at);

// The free space of the sample nearest t within two hours (ties: the
// earlier), and whether there is one.
std::pair<std::uint64_t, bool> freeAt(const std::string& store_dir,
                                      cli::Time t);

}  // namespace brevane::serve
