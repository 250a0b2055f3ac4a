/*
 * Supplies what the status documents start from and the parts that come from the forecast and
 * growth reports. reportStart checks the growth base, reads the clock and finds the store, and
 * stops at the first error, so a bad base is reported before the store is looked for. The other
 * two functions run a report and turn its result into JSON, with the figures or the line the text
 * needs.
 */
#include "status/status_sources.h"

#include <charconv>

#include "agent/config.h"
#include "cli/clock.h"
#include "cli/duration.h"
#include "cli/quote.h"
#include "report/forecast_object.h"
#include "report/growth_doc.h"
#include "report/growth_report.h"
#include "report/growth_text.h"

namespace brevane::status {

Result<std::chrono::nanoseconds> statusBase(std::string_view text) {
  auto bad = [&] {
    return std::unexpected(
        Error::Exit(2, Error("bad base " + cli::Quote(text) +
                             " (1h, 24h, 7d or a duration)")));
  };
  // A final "d" means whole days, handled here before ParseDuration sees the text: "7d" gives 168
  // hours.
  if (text.ends_with('d')) {
    const std::string_view digits = text.substr(0, text.size() - 1);
    std::int64_t days = 0;
    auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), days);
    // The number must fill the whole text before the "d", so "1.5d" fails at the point. The cap
    // keeps the nanoseconds within 64 bits: 100000 days are 8.64e18, under the limit of about
    // 9.22e18.
    if (digits.empty() || ec != std::errc() ||
        end != digits.data() + digits.size() || days <= 0 || days > 100000) {
      return bad();
    }
    return std::chrono::nanoseconds(std::chrono::hours(24 * days));
  }
  auto d = cli::ParseDuration(text);
  if (!d || d->count() <= 0) return bad();
  return *d;
}

Result<ReportStart> reportStart(std::string_view base) {
  ReportStart out;
  auto base_dur = statusBase(base);
  if (!base_dur) return std::unexpected(base_dur.error());
  out.base = *base_dur;
  auto now = cli::clock();
  if (!now) return std::unexpected(now.error());
  out.now = *now;
  auto store_dir = agent::Dir();
  if (!store_dir) return std::unexpected(store_dir.error());
  out.store_dir = std::move(*store_dir);
  out.index_dir = out.store_dir + "/index";
  return out;
}

Result<ForecastPart> statusForecast(cli::Time now) {
  auto estimate = report::loadForecast(now);
  if (!estimate) return std::unexpected(estimate.error());
  ForecastPart out;
  out.doc = report::forecastContract(now, *estimate);
  // Without samples both figures stay unset, so a caller can tell "unknown" from zero.
  if (estimate->Samples > 0) {
    out.avail = estimate->Result.Avail;
    out.capacity = estimate->Result.Capacity;
  }
  return out;
}

GrowthPart statusGrowth(const std::string& store_dir,
                        std::span<const store::Entry> entries,
                        const std::string& data_uuid, std::string_view base,
                        std::chrono::nanoseconds base_dur, cli::Time now) {
  report::GrowthReport r = report::computeGrowth(store_dir, entries, data_uuid,
                                                 "", base, base_dur, now);
  return {report::growthDoc(now, r), report::growthOneLine(r)};
}

}  // namespace brevane::status
