/*
 * Reports what grew since a base time, for one path or for all indexed roots. runGrowth parses the
 * base, resolves the optional path, lists the saved indexes and lets report::computeGrowth do the
 * comparison, then prints the report as JSON or text. Exit statuses for missing history and for
 * old summaries are decided only after the report is written.
 */
#include "cmd/growth.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "agent/config.h"
#include "cli/clock.h"
#include "cli/flags.h"
#include "cli/json.h"
#include "cli/output.h"
#include "covering/indexes.h"
#include "report/growth_doc.h"
#include "report/growth_report.h"
#include "report/growth_text.h"
#include "store/canonical.h"
#include "store/store.h"

namespace brevane::cmd {

namespace {

constexpr char kGrowthUsage[] =
    "usage: brevane growth [--base 24h] [--json] [PATH]";
constexpr char kNoHistory[] =
    "no growth history yet: needs two saved scans of an indexed root (run: "
    "brevane scan ~/Code)";

}  // namespace

Status runGrowth(Args args) {
  std::string base_text;
  bool json = false;
  std::chrono::nanoseconds max_age{};
  cli::FlagSet flags("growth");
  flags.String(&base_text, "base", "24h",
               "compare with the newest summary at or before this long ago "
               "(1h, 24h, 7d)");
  flags.Bool(&json, "json", false, "JSON output");
  flags.Duration(&max_age, "max-age", {},
                 "exit 4 if the newest summary used is older");
  if (Status st = cli::parseInterspersed(flags, args); !st) {
    return std::unexpected(Error::Exit(2, st.error()));
  }
  if (flags.Args().size() > 1) {
    return std::unexpected(Error::Exit(2, Error(kGrowthUsage)));
  }
  auto base = report::parseBase(base_text);
  if (!base) return std::unexpected(base.error());
  // Stays empty when no PATH is given, which stands for all roots; the JSON then shows path as
  // null.
  std::string path;
  if (!flags.Args().empty()) {
    // The path is made canonical before it is compared with index roots; one that cannot be
    // resolved counts as a usage error, exit status 2.
    auto canonical = store::Canonical(flags.Args().front());
    if (!canonical) return std::unexpected(Error::Exit(2, canonical.error()));
    path = *canonical;
  }

  auto store_dir = agent::Dir();
  if (!store_dir) return std::unexpected(store_dir.error());
  auto now = cli::clock();
  if (!now) return std::unexpected(now.error());
  // Opens the index store below the same directory that computeGrowth gets, so indexes and growth
  // data come from one place.
  store::Store st{*store_dir + "/index"};
  auto entries = st.List();
  if (!entries) return std::unexpected(entries.error());
  const std::string uuid = report::cachedDataUUID(*store_dir);

  report::GrowthReport r = report::computeGrowth(*store_dir, *entries, uuid,
                                                 path, base_text, *base, *now);

  Status printed;
  if (json) {
    nlohmann::json doc = report::growthDoc(*now, r);
    doc["schema"] = "brevane.growth/1";
    cli::withTime(doc, "generated_at", *now, *now);
    doc["path"] = path.empty() ? nlohmann::json(nullptr) : nlohmann::json(path);
    printed = cli::printJSON(doc);
  } else {
    printed = cli::WriteText(
        stdout,
        fmt::format("{}\n", fmt::join(report::growthLines(*now, r), "\n")));
  }
  if (!printed) return printed;
  // Having no roots is reported with exit status 3, after the normal output. Past this point there
  // is at least one root to check for age.
  if (r.Roots.empty())
    return std::unexpected(Error::Exit(3, Error(kNoHistory)));
  // The first root that fails the age check decides the status, so one old summary among several
  // fresh ones is enough to fail.
  for (const report::RootGrowth& g : r.Roots) {
    if (Status s = covering::checkMaxAge(max_age, g.Now.Created, *now); !s)
      return s;
  }
  return {};
}

}  // namespace brevane::cmd
