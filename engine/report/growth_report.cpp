/*
 * Compares, for each indexed root, the newest saved summary with the one chosen for a base time
 * and folds the results into one report. computeGrowth asks growthRoots which roots to compare,
 * sends them through CompareRoot, pools their culprits and then adds volume-level culprits from
 * the two ledger samples that ledgerWindow finds. The order matters: the window's ends, the
 * indexed sum and the partial flag come from the finished root comparisons, and the final
 * selection needs the finished total. Unreadable history becomes a root's Reason or an absent
 * ledger; only parseBase hands an error to its caller.
 */
#include "report/growth_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "cli/duration.h"
#include "cli/json_parse.h"
#include "cli/quote.h"
#include "files/temp_file.h"
#include "growth/store.h"
#include "report/roots.h"

namespace brevane::report {

namespace {

using namespace std::chrono_literals;

constexpr char kSwapFolder[] = "/private/var/vm";
// volume.json is the agent's; a damaged or huge one counts as unknown.
constexpr std::size_t kMaxVolumeFile = 4 << 20;

// Rounds down, so 10.9 s becomes 10 and a sample stamped 11 does not count as at or before that
// instant.
std::int64_t UnixSeconds(GrowthTime t) {
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

bool Covers(std::string_view root, std::string_view dir) {
  return Within(dir, root);
}

// Brings both forms to lowercase hex without dashes before comparing; each byte gives two digits,
// so 0x0a becomes "0a".
bool OnDataVolume(std::string_view data_uuid, const store::VolumeUUID& v) {
  // An unknown UUID on either side counts as a match, which keeps the root in the total and in the
  // volume window.
  if (data_uuid.empty() ||
      std::ranges::all_of(v, [](std::uint8_t b) { return b == 0; })) {
    return true;
  }
  std::string want;
  for (char c : data_uuid) {
    if (c != '-') {
      want.push_back(
          static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  std::string have;
  for (std::uint8_t b : v) have += fmt::format("{:02x}", b);
  return want == have;
}

// "/" needs its own test, because adding a slash would give "//", which the swap path does not
// start with. For other roots the added slash stops partial names: "/private/var/" is a prefix of
// the swap path, "/private/va/" is not.
bool HoldsSwap(std::string_view root) {
  return root == "/" || root == kSwapFolder ||
         std::string_view(kSwapFolder).starts_with(fmt::format("{}/", root));
}

// A listing that fails counts as no history, so such a root can give way to nested ones instead of
// stopping the report.
std::size_t SummaryCount(const std::string& store_dir, std::string_view root) {
  auto times = growth::List(store_dir, root);
  return times ? times->size() : 0;
}

growth::VolumeSample VolumeOf(const forecast::LedgerSample& s) {
  return {s.T, s.CapacityInUse, s.Snapshots, s.SwapUsed};
}

// One root compared against its base, or its Reason.
RootGrowth CompareRoot(const std::string& store_dir, const store::Entry& e,
                       std::string_view data_uuid, std::string_view dir,
                       std::chrono::nanoseconds base, GrowthTime now) {
  RootGrowth g;
  g.Root = e.Root;
  g.OnData = OnDataVolume(data_uuid, e.Volume);
  auto latest = growth::Latest(store_dir, e.Root);
  if (!latest) {
    g.Reason = latest.error().Is(growth::ErrNoSummary())
                   ? kNoSummaryYet
                   : latest.error().message();
    return g;
  }
  auto at = growth::At(store_dir, e.Root, now - base);
  if (!at) {
    g.Reason = at.error().message();
    return g;
  }
  g.Fallback = at->fallback;
  // Both lookups can return the same summary. With a 24h base and summaries 30h and 48h old, both
  // find the 30h one, so nothing was scanned since; a single summary 1h old is reached by fallback
  // instead.
  if (!(at->summary.Created < latest->Created)) {
    g.Reason = g.Fallback ? kOnlyOne : kNoScanSince;
    return g;
  }
  // Both summaries are moved into the comparison here, so at and latest must not be read for them
  // afterwards.
  auto c = growth::Compare(std::move(at->summary), std::move(*latest));
  if (!c) {
    g.Reason = c.error().message();
    return g;
  }
  g.Delta = growth::RootDelta(*c);
  g.Culprits = dir.empty() || dir == e.Root
                   ? growth::Culprits(*c)
                   : growth::CulpritsUnder(*c, std::string(dir));
  for (growth::Culprit& d : growth::Deleted(*c)) {
    if (dir.empty() || Within(d.Path, dir)) g.Deleted.push_back(std::move(d));
  }
  // A move is kept when either end lies under dir, so moves into and out of the directory both
  // show.
  for (growth::Culprit& m : growth::Moves(*c)) {
    if (dir.empty() || Within(m.Path, dir) || Within(m.From, dir)) {
      g.Moves.push_back(std::move(m));
    }
  }
  // Release comes last because the culprits, deletions and moves above are computed from the
  // comparison while it still holds the summaries.
  auto [b, n] = std::move(*c).Release();
  g.Base = std::move(b);
  g.Now = std::move(n);
  return g;
}

}  // namespace

Result<std::chrono::nanoseconds> parseBase(std::string_view text) {
  auto bad = [&] {
    return Fail(Error::Exit(
        2, Error(fmt::format("bad base {} (1h, 24h, 7d or a duration)",
                             cli::Quote(text)))));
  };
  if (text.ends_with('d')) {
    std::string_view digits = text.substr(0, text.size() - 1);
    std::int64_t days = 0;
    auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), days);
    // Requiring the whole text to be consumed rejects "1.5d", where parsing stops at the dot. The
    // upper limit keeps the result in 64 bits: 100,000 days are 8.64e18 ns, below the maximum of
    // about 9.22e18.
    if (digits.empty() || ec != std::errc() ||
        end != digits.data() + digits.size() || days <= 0 || days > 100'000) {
      return bad();
    }
    return std::chrono::nanoseconds(std::chrono::hours(24 * days));
  }
  auto d = cli::ParseDuration(text);
  if (!d || *d <= 0ns) return bad();
  return *d;
}

GrowthRoots growthRoots(const std::string& store_dir,
                        std::span<const store::Entry> entries,
                        std::string_view dir) {
  GrowthRoots out;
  if (!dir.empty()) {
    const store::Entry* best = nullptr;
    for (const store::Entry& e : entries) {
      // Covering roots all lie on the path to dir, so the longest is the deepest. It is chosen
      // even when it has no history; an outer root does not step in.
      if (Covers(e.Root, dir) && (!best || e.Root.size() > best->Root.size())) {
        best = &e;
      }
    }
    if (best) out.Compare.push_back(*best);
    return out;
  }
  RootSplit split = Outermost(entries);
  for (const store::Entry& outer : split.Outer) {
    // A comparison needs two summaries. An outer root that has them is compared alone, and its
    // nested roots are dropped because their bytes are already in it.
    if (SummaryCount(store_dir, outer.Root) >= 2) {
      out.Compare.push_back(outer);
      continue;
    }
    std::vector<store::Entry> nested;
    for (const store::Entry& n : split.Nested) {
      if (Within(n.Root, outer.Root) && SummaryCount(store_dir, n.Root) >= 2) {
        nested.push_back(n);
      }
    }
    // With no nested history to use, the outer root is still passed on, so that CompareRoot can
    // give its reason.
    if (nested.empty()) {
      out.Compare.push_back(outer);
      continue;
    }
    // Nested roots may contain each other; taking only the outermost again keeps their bytes from
    // counting twice.
    RootSplit inner = Outermost(nested);
    for (store::Entry& n : inner.Outer) out.Compare.push_back(std::move(n));
    out.GaveWay.push_back(outer);
  }
  return out;
}

std::optional<LedgerGrowth> ledgerWindow(const std::string& store_dir,
                                         GrowthTime start, GrowthTime end) {
  const std::int64_t from_t = UnixSeconds(start);
  const std::int64_t to_t = UnixSeconds(end) + 600;
  // Reading starts a week before the window, so the opening sample may be up to seven days older
  // than start.
  auto samples = forecast::ReadLedger(store_dir, from_t - 7 * 86400);
  if (!samples) return std::nullopt;
  // Appends follow the clock, which can be set back: order by time before
  // picking the last sample at or before each end.
  std::ranges::stable_sort(*samples, {}, &forecast::LedgerSample::T);
  std::optional<forecast::LedgerSample> from, to;
  for (const forecast::LedgerSample& s : *samples) {
    if (s.CapacityInUse == forecast::kUnknown) continue;
    // Samples are in time order, so the last assignment wins: with from_t 1000 and samples at 900,
    // 990 and 1100, from ends as the one at 990.
    if (s.T <= from_t) from = s;
    if (s.T <= to_t) to = s;
  }
  if (!from || !to || from->T >= to->T) return std::nullopt;
  LedgerGrowth g;
  g.From = *from;
  g.To = *to;
  return g;
}

GrowthReport computeGrowth(const std::string& store_dir,
                           std::span<const store::Entry> entries,
                           std::string_view data_uuid, std::string_view dir,
                           std::string_view base_label,
                           std::chrono::nanoseconds base, GrowthTime now) {
  GrowthReport r;
  r.BaseLabel = std::string(base_label);
  r.BaseDuration = base;

  GrowthRoots roots = growthRoots(store_dir, entries, dir);
  for (const store::Entry& e : roots.GaveWay) {
    RootGrowth g;
    g.Root = e.Root;
    g.OnData = OnDataVolume(data_uuid, e.Volume);
    g.Reason = kGaveWay;
    r.WithoutBase.push_back(std::move(g));
  }
  std::optional<GrowthTime> earliest_base, latest_base, latest_now;
  for (const store::Entry& e : roots.Compare) {
    if (!dir.empty() && !Covers(e.Root, dir)) continue;
    RootGrowth g = CompareRoot(store_dir, e, data_uuid, dir, base, now);
    if (!g.Reason.empty()) {
      r.WithoutBase.push_back(std::move(g));
    } else {
      r.Roots.push_back(std::move(g));
    }
  }

  std::vector<growth::Culprit> pool;
  std::int64_t indexed = 0;
  std::uint64_t covered = 0;
  bool any_data = false, unsure = false, swap_inside = false;
  for (RootGrowth& g : r.Roots) {
    pool.insert(pool.end(), g.Culprits.begin(), g.Culprits.end());
    r.Deleted.insert(r.Deleted.end(), g.Deleted.begin(), g.Deleted.end());
    r.Moves.insert(r.Moves.end(), g.Moves.begin(), g.Moves.end());
    // Roots on other volumes still contribute culprits, deletions and moves, but stay out of the
    // total and the ledger figures.
    if (!g.OnData) continue;
    any_data = true;
    r.Total += std::max<std::int64_t>(g.Delta.Bytes, 0);
    indexed += g.Delta.Bytes;
    unsure = unsure || g.Delta.Unsure;
    swap_inside = swap_inside || HoldsSwap(g.Root);
    std::uint64_t root_alloc = 0;
    for (const growth::Record& rec : g.Now.Records) {
      if (rec.Parent == 0) root_alloc = rec.Alloc;  // the last, as views pick
    }
    covered += root_alloc;
    const GrowthTime b = g.Base.Created;
    if (!earliest_base || b < *earliest_base) earliest_base = b;
    if (!latest_base || b > *latest_base) latest_base = b;
    if (!latest_now || g.Now.Created > *latest_now) latest_now = g.Now.Created;
  }

  bool partial = false;
  if (any_data) {
    // Base times may differ by a quarter of the base but at least one hour: 6h for a 24h base, 1h
    // for a 2h base. The optionals are set whenever any_data is true.
    const auto allowed = std::max<std::chrono::nanoseconds>(1h, base / 4);
    partial = *latest_base - *earliest_base > allowed;
  }
  for (const RootGrowth& g : r.WithoutBase) partial = partial || g.OnData;

  if (dir.empty() && any_data) {
    r.Ledger = ledgerWindow(store_dir, *earliest_base, *latest_now);
    if (r.Ledger) {
      r.Ledger->Indexed = indexed;
      r.Ledger->SwapInside = swap_inside;
      r.Ledger->Partial = partial;
      if (r.Ledger->To.CapacityInUse != 0) {
        r.Ledger->Coverage = static_cast<double>(covered) /
                             static_cast<double>(r.Ledger->To.CapacityInUse);
      }
      for (growth::Culprit& c : growth::LedgerCulprits(
               VolumeOf(r.Ledger->From), VolumeOf(r.Ledger->To), indexed,
               swap_inside, partial, r.Ledger->Coverage)) {
        // The volume culprits are worked out from the indexed sum, so one unsure root delta makes
        // them all unsure.
        c.Unsure = unsure;
        r.Total += c.Delta;
        pool.push_back(std::move(c));
      }
    }
  }

  r.Culprits = growth::Select(std::move(pool), r.Total);
  // Deletions have negative deltas, so ascending order puts the largest loss first; the cut must
  // follow the sort.
  std::ranges::stable_sort(r.Deleted, {}, &growth::Culprit::Delta);
  if (r.Deleted.size() > growth::kMaxCulprits) {
    r.Deleted.resize(growth::kMaxCulprits);
  }
  std::ranges::stable_sort(r.Moves, std::greater<>(), &growth::Culprit::Size);
  if (r.Moves.size() > growth::kMaxCulprits) {
    r.Moves.resize(growth::kMaxCulprits);
  }
  return r;
}

// Expects an object data_uuid with a string under value. Any other shape gives an empty text, and
// OnDataVolume then accepts every root.
std::string cachedDataUUID(const std::string& store_dir) {
  auto text = files::ReadFile(store_dir + "/volume.json", kMaxVolumeFile);
  if (!text) return "";
  auto doc = cli::ParseJSON(*text);
  if (!doc || !doc->is_object()) return "";
  auto fact = doc->find("data_uuid");
  if (fact == doc->end() || !fact->is_object()) return "";
  auto value = fact->find("value");
  if (value == fact->end() || !value->is_string()) return "";
  return value->get<std::string>();
}

}  // namespace brevane::report
