/*
 * Runs several roots in turn by building a fresh argument list for each and calling runScan with
 * it. A failure is counted and doesn't stop the loop, so the final status covers all roots.
 */
#include "cmd/scan_each.h"

#include <fmt/format.h>

#include <cstdio>

#include "cmd/scan.h"

namespace brevane::cmd {

Status scanEach(const cli::FlagSet& fs, const scanFlags& f,
                const std::vector<std::string>& paths) {
  if (fs.WasSet("index-out")) {
    return Fail(Error::Exit(2, Error("scan: --index-out takes one PATH")));
  }
  std::vector<std::string> forwarded = f.flagArgs(fs);
  if (f.json) forwarded.push_back("--jsonl");
  int failed = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Headings are left out with --json, as they would mix plain text into the JSON output.
    if (!f.json) {
      std::fprintf(stdout, "%s== %s\n", i > 0 ? "\n" : "", paths[i].c_str());
      std::fflush(stdout);
    }
    std::vector<std::string> args = forwarded;
    // Ends the flags, so a folder named "-old" is read as a path.
    args.push_back("--");
    args.push_back(paths[i]);
    if (Status st = runScan(args); !st) {
      std::fprintf(stderr, "brevane: scan %s: %s\n", paths[i].c_str(),
                   st.error().message().c_str());
      ++failed;
    }
  }
  if (failed > 0) {
    return Fail(
        fmt::format("scan: {} of {} roots failed", failed, paths.size()));
  }
  return {};
}

}  // namespace brevane::cmd
