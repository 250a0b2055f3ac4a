// The app's usage text, printed by --help and -h; its first line also
// heads the unknown-option message.
#include "app/entry/usage_text.h"

#include <string>

#include "app/bundle/build_kind.h"

namespace brevane::ui {

namespace {

// The first part, before the development build's sentence.
constexpr std::string_view kUsageHead = R"usage(usage: Brevane [--root DIR]
       Brevane --snapshot OUT.png [--fixture tree.json | --root DIR] [--width 1600] [--height 1000]
       Brevane --measure N [--fixture tree.json | --root DIR]

  --root DIR       show DIR's index (default: $HOME, else the newest index)
  --snapshot OUT   render the window offscreen to a PNG and exit
  --fixture FILE   data for --snapshot/--measure (default app/Fixtures/tree.json);
                   make one from live data: brevane query fixture --root DIR --base 24h > tree.json
  --width, --height  snapshot size in points (rendered at 2x)
  --view V         snapshot view: size (default), growth, explain (needs --explain FILE
                   from `brevane explain --json`) or menubar
  --focus A/B      zoom the snapshot into a directory below the fixture's root
  --scale N        snapshot pixel scale (default 2)
  --base 1h|24h|7d  compare with the stop whose growth chips are that window
  --compare BASE   compare the plot with that earlier stop ("24h")
  --qa-script JSON  QA's steps without OS input (scrub, compare, mode, zoom, zoom-out,
                   hover X,Y, scan-now, cancel, wait S), one JSON state line each;
                   --stops 168h,24h,1h gives the fixture those earlier stops; the
                   "enabled" fields are the model's, as the views' .disabled reads them
  --measure-strip  frames of the top bar and the growth strip as JSON (app/check-strip.sh)
  --trace-rings FIXTURE  rings: each wedge's drawn outline within 0.25 pt of its true arcs,
                   hits exact either side of every boundary, and hover sweeps that never
                   flip back (exit 1 if not)
  --trace-hover FIXTURE [--frames DIR]  hover segments in rings, flame and blocks at
                   60 Hz and check that no label but the hovered one moves (exit 1 if one does);
                   --frames writes a strip of the rings frames through one hover
  --trace-reload ROOT [--focus A/B], --trace-first-scan ROOT  replay a scan landing on
                   the engine and check what the window does (scratch BREVANE_HOME)
  --measure N      time N zoom steps (layout + render) offscreen and exit
  --view wump      the Wump view; --horizon 6h, 24h, 3d or 7d looks ahead; --fill PCT sets the disk
  --view forecast  the forecast graph from --series FILE (forecast_series output);
                   --forecast-state filling (default), notfilling or young;
                   --forecast-window 6h, 24h (default), 7d or all
  --state S        snapshot an empty root (empty), a scan under way (scanning),
                   folders with no measurement (unmeasured) or the background-watching
                   card (agent-card)
  --view settings  Settings → General; --agent on (default), off, stale or none
  --view fda-helper  the Full Disk Access drag helper panel's contents (fda-drag);
                   --no-agent leaves out the agent's row (in --review's tile too)
  --view settings-window  the Settings window's content as Qt draws it, with synthetic values;
                   --scan-every manual|1h|6h|12h|24h|1w, --login on|off|approval,
                   --auto-update on|off, --throttle 10|25|50|75|none,
                   --hover-throttle LEVEL, --measuring (no scan history yet),
                   --appearance light|dark
  --history        a synthetic scan history (the top bar's "Last scan … · took …")
  --banners        draw the first-launch card
  --measure-transition N  time N frames of a scan transition (layout + render) on the
                   fixture or --root DIR; the after scan is --after FILE, else the
                   same tree with its largest folder removed
  --transition-frames DIR  with --after FILE: the change between two scans at
                   0/25/50/75/100 %, plus a strip; --view flame|rings|blocks, --reduce;
                   --before-fine F --after-fine F: the same scans at a smaller
                   --min-fraction, for the threshold fills the app fetches live
  --fill PCT       menubar snapshot of a disk PCT % full (the pig's weights)
  --appearance A   dark (default) or light: every offscreen render and trace draws in it,
                   never in the desktop's own light or dark setting (the menu-bar snapshot's bar too)
  --now T          the instant an offscreen run's synthetic stops are anchored to (ISO 8601;
                   default 2026-10-09T09:41:00Z); dates print in UTC, so reruns match
  --menubar-style S  menubar snapshot with icon (default), free or timeToFull beside the pig;
                   --menu closed draws the menu bar alone
  --iconset DIR    write the app icon's ten PNGs (16 to 1024 pixels) into DIR and exit
)usage";

// The second part, after the development build's sentence.
constexpr std::string_view kUsageTail =
    R"usage(  BREVANE_DEV_REAL=1 makes it behave like a release (only on purpose).
  BREVANE_TEST_SCOPE keeps Brevane's own files and settings apart, not the permission
  answers: a scoped copy of a signed release build shares the installed app's answers,
  so Allow in its permissions review (or clearing the answers) changes the real ones.
  Drive the review or press Allow on such a copy only in a VM.
  --update-now     check the feed and install a newer signed release without a window (its
                   tar.gz checked by length and SHA-256, staged, handed to brevane-updater);
                   a development build refuses (it never updates itself) unless BREVANE_DEV_REAL=1
                   (BREVANE_APPCAST_URL overrides the feed; exit 1 when a check fails)
  --verify-update APP  the staged-update checks on a local bundle, offline (no feed, download
                   or install): its signed manifest, this build's signing key, and bundle id,
                   version and build (--entry '{"bundle_id":…,"version":…,"build":…}'); with
                   --requirement 'key <base64>' for the key; exit 0 accept, 1 refuse, 2 usage
  --privacy-identity  print the identity permission answers are kept under and exit:
                   team:<signer> for a signed release build, else inode:<n>
  --trace-reload ROOT  load ROOT, then play the change from its previous saved scan
                   (reloadAfterScan) and check that no frame of the new scan is
                   shown before the move; exit 1 if one is
  --help           print this and exit)usage";

// The development build's sentence as the usage shows it: broken after its
// colon, both lines indented.
std::string DevelopmentLines() {
  const std::string_view text = kit::BuildKind::kInstallsNothing;
  // The sentence has to contain a colon followed by a space. Without one, find gives npos, and the
  // sums below wrap around to 0 and 1: the first line would come out blank and the second would
  // lack its opening character.
  const std::size_t colon = text.find(": ");
  // The colon stays on the first line, and the line break takes the place of the space after it.
  // For "A: b" colon is 1, so substr(0, 2) gives "A:" and substr(3) gives "b", each set behind two
  // spaces. The closing newline is needed because kUsageTail starts straight with an indented line
  // of its own.
  return "  " + std::string(text.substr(0, colon + 1)) + "\n  " +
         std::string(text.substr(colon + 2)) + "\n";
}

// Joined while the program starts, since DevelopmentLines builds its string at run time. The parts
// are set end to end with nothing between them, so each brings its own line breaks: kUsageHead
// ends with a newline, DevelopmentLines adds one, and kUsageTail ends without one, which leaves
// the final newline to whoever prints the text. If the head lost its last newline, the development
// sentence would run on from the --iconset line.
const std::string kUsage =
    std::string(kUsageHead) + DevelopmentLines() + std::string(kUsageTail);

}  // namespace

// A view into kUsage's buffer, so it has to be defined below it: globals of one source file are
// initialised from top to bottom, and a view taken earlier would look at a string not yet built.
// The order between source files is not fixed, so a global initialised elsewhere must not read
// this one. The header's extern declaration gives this const external linkage; without it the name
// would be private to this file.
const std::string_view kUsageText = kUsage;

// The result points into the same buffer as kUsageText, so nothing is copied and it stays valid as
// long as kUsage does. It relies on kUsageHead opening with the usage line directly after the raw
// string's bracket: a line break put there for looks would make this first line empty.
std::string_view UsageFirstLine() {
  // The first newline is at index 27, so the 27 characters before it are returned and the newline
  // is left out. With no newline at all, find would give npos and substr the whole text.
  return kUsageText.substr(0, kUsageText.find('\n'));
}

}  // namespace brevane::ui
