/*
 * Ties the scan options to their command-line flags, in both directions. define registers each
 * flag with its default and the member it fills, and flagArgs turns the flags that were set back
 * into arguments. scanEach uses the second to repeat the same settings for each root, so a flag
 * has to appear in both functions to reach those runs.
 */
#include "cmd/scan_flags.h"

#include "agent/consent.h"
#include "scan/options.h"
#include "scan/workers.h"

namespace brevane::cmd {

// The flag set is given the addresses of this object's members, and a later Parse writes through
// them. The object must therefore stay in place and alive until parsing is done. The defaults
// should agree with those of scanrun::Options, as the tests compare several of them.
void scanFlags::define(cli::FlagSet& fs) {
  fs.Int(&workers, "workers", scan::DefaultWorkers(), "worker threads");
  fs.Int(&buf, "buf", scan::kDefaultBufSize, "bulk buffer bytes");
  fs.Bool(&readdir, "readdir", false, "force readdir+fstatat enumerator");
  fs.Bool(&json, "json", false, "JSON output");
  fs.Int(&top, "top", 20, "rows per directory");
  fs.Int(&depth, "depth", 1, "directory levels to print");
  fs.String(&indexOut, "index-out", "",
            "write the BVX/BVS here instead of the store");
  fs.Bool(&noSave, "no-save", false, "do not keep the index");
  fs.Bool(&progress, "progress", false, "write JSON progress lines to stderr");
  fs.Int64(&memLimit, "mem-limit", scan::kDefaultMemLimit,
           "scan memory limit bytes");
  fs.String(&scheduled, "scheduled", "",
            "agent-started scan at utility or standard priority: leaves "
            "the service's idle CPU and I/O priority");
  // Kept as text exactly as typed: "25%" is stored with its sign, and no value is rejected here.
  fs.String(&throttle, "throttle", "none",
            "share of the machine's resources: 10, 25, 50, 75 or none "
            "(docs/throttle.md)");
  fs.Bool(&incremental, "incremental", false,
          "list only what changed since the root's newest index (the event "
          "journal brevane-recorder keeps); "
          "falls back to a full scan when that can't be trusted");
  // scanEach adds this to the forwarded arguments when --json is on.
  fs.Bool(&jsonl, "jsonl", false,
          "with several roots: one compact JSON object per line (set by scan "
          "itself)");
  fs.Strings(&exclude, "exclude",
             "leave this directory out (repeatable; recorded as an excluded "
             "leaf)");
  // Linux guards no folder with consent (agent/consent.h): only the cloud
  // folders are left out, and there is nothing to allow.
  const bool guarded = agent::ConsentGuarded();
  // Only the help text depends on the platform; the flag and its default are the same on both.
  fs.Bool(&includeProtected, "include-protected", false,
          guarded ? "also scan privacy-protected and cloud folders without "
                    "Full Disk Access (macOS may ask for permission; cloud "
                    "files may download)"
                  : "also scan cloud folders (cloud files may download)");
  // Defined on Linux too, so a command line that carries it still parses there.
  fs.Strings(&allowProtected, "allow-protected",
             guarded ? "a privacy-protected folder this process has its own "
                       "grant for (repeatable; the app passes the folders the "
                       "user allowed one by one)"
                     : "accepted and ignored: no folder needs consent on "
                       "Linux (repeatable)");
}

// Works from the current member values, so it has to be called after fs has been parsed into this
// object.
std::vector<std::string> scanFlags::flagArgs(const cli::FlagSet& fs) const {
  auto text = [](bool b) { return std::string(b ? "true" : "false"); };
  // Ascending order of flag name.
  const std::vector<std::pair<std::string, std::vector<std::string>>> all = {
      {"allow-protected", allowProtected},
      {"buf", {std::to_string(buf)}},
      {"depth", {std::to_string(depth)}},
      {"exclude", exclude},
      {"include-protected", {text(includeProtected)}},
      {"incremental", {text(incremental)}},
      {"index-out", {indexOut}},
      {"json", {text(json)}},
      {"jsonl", {text(jsonl)}},
      {"mem-limit", {std::to_string(memLimit)}},
      {"no-save", {text(noSave)}},
      {"progress", {text(progress)}},
      {"readdir", {text(readdir)}},
      {"scheduled", {scheduled}},
      {"throttle", {throttle}},
      {"top", {std::to_string(top)}},
      {"workers", {std::to_string(workers)}},
  };
  std::vector<std::string> out;
  for (const auto& [name, values] : all) {
    // Asks whether the flag was given, not whether it differs from the default: an explicit --top
    // 20 is forwarded although 20 is the default.
    if (!fs.WasSet(name)) continue;
    // Joining name and value in one argument keeps a value that is empty or starts with a dash
    // attached to its flag. It also lets a boolean be passed as false, as in --progress=false.
    for (const std::string& v : values) out.push_back("--" + name + "=" + v);
  }
  return out;
}

}  // namespace brevane::cmd
