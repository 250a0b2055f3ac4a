/*
 * Prints a directory's sizes from an index already in the store, or hands / to the disk view. For
 * other paths it finds the covering index, reads the directory's record, prints, and judges the
 * index's age last, so a stale index still gives its full output before the error. The document
 * doc gathers schema, path and index details for the JSON form and is also passed on when the
 * index lookup fails.
 */
#include "cmd/du.h"

#include <fmt/format.h>

#include <cerrno>

#include "cli/clock.h"
#include "cli/flags.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/sizes.h"
#include "cmd/disk_view.h"
#include "cmd/path_args.h"
#include "covering/indexes.h"
#include "covering/lookup.h"
#include "covering/no_index_doc.h"
#include "report/du.h"
#include "store/store.h"

namespace brevane::cmd {
namespace {

// Applies to / alone: --depth 65 is refused there but passes the check for other paths, where just
// negative values are turned away.
constexpr int kMaxDiskDepth = 64;

}  // namespace

Status runDu(Args args) {
  int depth = 1;
  std::int64_t top = 20;
  bool json = false;
  std::chrono::nanoseconds max_age{};
  cli::FlagSet flags("du");
  flags.Int(&depth, "depth", 1, "directory levels to expand");
  flags.Int64(&top, "top", 20, "rows per directory before \"smaller objects\"");
  flags.Bool(&json, "json", false, "JSON output");
  flags.Duration(&max_age, "max-age", {}, "exit 4 if the index is older");
  auto path = parsePathArgs(flags, args, "du");
  if (!path) return std::unexpected(path.error());
  if (depth < 0 || top < 0) {
    return std::unexpected(
        Error::Exit(2, Error("du: --depth and --top must be >= 0")));
  }
  if (*path == "/") {
    // The disk view expands at most 64 rings: say so in the words of the
    // flag that asked for more.
    if (depth > kMaxDiskDepth) {
      return std::unexpected(Error::Exit(
          2, Error(fmt::format("du: --depth for / must be 0..{} (not {})",
                               kMaxDiskDepth, depth))));
    }
    return runDiskView(depth, json);
  }
  auto st = store::Store::Default();
  if (!st) return std::unexpected(st.error());
  auto now = cli::clock();
  if (!now) return std::unexpected(now.error());

  nlohmann::json doc;
  doc["schema"] = "brevane.du/1";
  doc["path"] = *path;
  auto at = covering::coveringIndex(st->Base, *path);
  if (!at) return std::unexpected(covering::noIndexDoc(doc, json, at.error()));
  // Closes the index on every return below and drops the result of Close. It holds a reference
  // into at, which is declared earlier and so is destroyed after it.
  struct Closer {
    bvx::Index& index;
    ~Closer() { (void)index.Close(); }
  } closer{at->index};

  // Read before any output, so an unreadable directory fails with nothing printed, in JSON form
  // too, although only the text header uses dir.
  auto dir = at->index.Node(at->node);
  if (!dir) return std::unexpected(dir.error());
  doc["index"] = covering::indexInfo(at->index, *now, at->entry);

  Status printed;
  if (json) {
    cli::JSONStream out(stdout, true);
    // The rows go straight to the stream, and Finish runs only if they were all written without an
    // error.
    printed = report::streamDuJSON(out, at->index, at->node, depth, top, doc);
    if (printed) printed = out.Finish();
  } else {
    std::string text =
        fmt::format("{}: {} attributed, {} naive, {} exclusive\n",
                    cli::displayName(*path), cli::human(dir->Sub.Alloc),
                    cli::human(dir->SubNaive), cli::human(dir->SubExclusive));
    text += fmt::format("{:>12} {:>12} {:>12}  {}\n", "attributed", "naive",
                        "exclusive", "name");
    printed = cli::WriteText(stdout, text);
    if (printed) {
      printed = report::writeDuRows(stdout, at->index, at->node, depth, top);
    }
    // Output to stdout may still sit in its buffer, so a full disk can show up as late as this
    // flush. Without the check the command could report success for lost output.
    if (printed && std::fflush(stdout) != 0) {
      printed = FailErrno(errno, "write output");
    }
  }
  if (!printed) return printed;
  return covering::checkMaxAge(max_age, at->entry.Created, *now);
}

}  // namespace brevane::cmd
