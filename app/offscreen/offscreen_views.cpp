// The view catalogue of --view: what each name draws and from what.
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/bundle/bundle.h"
#include "app/bundle/home_folder.h"
#include "app/bundle/update_log.h"
#include "app/client/response.h"
#include "app/forecast/forecast_series.h"
#include "app/model/agent_controller.h"
#include "app/offscreen/menu_bar_snapshot.h"
#include "app/offscreen/offscreen_model.h"
#include "app/offscreen/offscreen_run.h"
#include "app/offscreen/settings_preview.h"
#include "app/offscreen/sheet_composition.h"
#include "app/settings/menu_bar_style.h"
#include "app/state/forecast_window.h"
#include "app/ui/explain/explain_panel.h"
#include "app/ui/forecast/forecast_graph.h"
#include "app/ui/main/fda_drag_panel.h"
#include "app/ui/main/main_sheets.h"
#include "app/ui/main/main_view.h"
#include "app/ui/main/permissions_review.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/theme.h"
#include "app/ui/style/view_env.h"

namespace brevane::ui::Offscreen {
namespace {

using kit::CommandLineArguments::has;
// Handed to each sheet, graph and helper view built here; the menu bar snapshot takes scheme()
// instead.
constexpr kit::Tokens::Palette kPalette = kit::Tokens::dark;

// Opens in binary mode so the decoders get the file's bytes unaltered. The error names both the
// path and the system's reason for the failed open.
Result<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::unique_ptr<QWidget> Main(model::AppModel& m) {
  return std::make_unique<MainView>(m, false, ViewEnv{.nativeMenus = false});
}

// The explain sheet of an `explain` reply, as a render shows it.
model::ExplainSheet SheetOf(const kit::Response& reply,
                            const model::AppModel& m) {
  model::ExplainSheet sheet;
  sheet.id = QUuid::createUuid();
  const std::string path = reply.path ? reply.path->display() : "";
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
  // title; "/data/Movies" gives "Movies".
  sheet.title = path.substr(path.rfind('/') + 1);
  sheet.path = tildePath(path);
  sheet.verdict = reply.verdict.value_or("");
  sheet.facts = reply.explain;
  // Totals come from the model's tree, not from the reply. A place that the tree doesn't contain
  // gets no entry in totals, and without a tree none does.
  if (sheet.facts && m.tree()) {
    const kit::VTree& tree = *m.tree();
    for (const kit::ExplainFacts::Place& place : sheet.facts->sharedWith) {
      // The tree is searched by id, so each place is found by comparing paths in order; the first
      // match ends the search. Relies on order listing only ids that nodes holds.
      for (const auto& id : tree.order) {
        if (tree.path(id) != place.path) continue;
        const kit::VNode* node = tree.nodes.find(id);
        const double size = node->a.empty() ? 0 : node->a.back() + node->ns;
        // Converting a double beyond the integer's range is undefined, so the size is capped at
        // 1.8e19, just below 2^64 (about 1.845e19). Zero, negative and NaN sizes fail the test and
        // become 0.
        sheet.totals[place.path] =
            size > 0 ? static_cast<std::uint64_t>(std::min(size, 1.8e19)) : 0;
        break;
      }
    }
  }
  return sheet;
}

// Fails before any widget exists if the option is missing, the file can't be opened or its text
// can't be decoded, so no error path has a widget to free.
Result<std::unique_ptr<QWidget>> Explain(model::AppModel& m, const Args& args) {
  const std::optional<std::string> file = value(args, "--explain");
  if (!file)
    return Fail(
        "--view explain needs --explain FILE (brevane query explain output)");
  Result<std::string> text = ReadText(*file);
  if (!text) return std::unexpected(text.error());
  Result<kit::Response> reply = kit::DecodeResponse(*text);
  if (!reply) return std::unexpected(reply.error());
  const MainSheets::DiskUse use = MainSheets::diskUse(m);
  auto* panel = new ExplainPanel(SheetOf(*reply, m), use.used, use.capacity, {},
                                 kPalette);
  // Both widgets go over as bare pointers and nothing here deletes them afterwards, so the
  // composition has to take ownership.
  return std::make_unique<SheetComposition>(Main(m).release(), panel, 120,
                                            kPalette);
}

// The series as --forecast-state poses it.
void Reshape(kit::ForecastSeries& series, const std::string& state) {
  if (state == "notfilling") {
    const double last = series.samples.empty() ? 0 : series.samples.back().t;
    // Sample times count seconds, so the cut lies one day before the newest sample. Taking back()
    // as the newest requires the samples to be in time order.
    const double cut = last - 86'400;
    double base = series.samples.empty() ? 0 : series.samples.back().used;
    // Walks back from the newest sample to the last one at or before the cut, and the flat stretch
    // continues from its level. With samples at 0, 50,000 and 100,000 the cut is 13,600 and the
    // first one sets base. If none is that old, base stays at the newest level.
    for (auto s = series.samples.rbegin(); s != series.samples.rend(); ++s) {
      if (s->t <= cut) {
        base = s->used;
        break;
      }
    }
    for (kit::ForecastSeries::Sample& s : series.samples) {
      if (s.t <= cut) continue;
      // A wave of 150 MB either side of base, one period taking 2π × 2,400 s, or about 4.2 hours.
      // Free space is derived again below so that used and free still add up to the capacity.
      s.used = base + std::sin(s.t / 2'400) * 150'000'000;
      s.free = series.capacity - s.used;
    }
    // Nothing refits the altered samples, so the state, slopes and crossings are set by hand to
    // agree with a disk that isn't filling.
    series.state = "not_filling";
    series.fit.slopePerHour = -50'000'000;
    series.fit.slopes = {
        {"6h", -100'000'000}, {"24h", -50'000'000}, {"7d", 200'000'000}};
    series.crossings.reset();
    // Drops the annotations of the rewritten day. One exactly at the cut goes too, although a
    // sample at that time is kept.
    std::erase_if(series.annotations,
                  [cut](const auto& a) { return !(a.t < cut); });
  } else if (state == "young") {
    const double last = series.samples.empty() ? 0 : series.samples.back().t;
    // Keeps the last 20 minutes, both ends included: with the newest sample at 10,000, those from
    // 8,800 on stay.
    std::erase_if(series.samples,
                  [last](const auto& s) { return s.t < last - 1'200; });
    series.state = "collecting";
    series.crossings.reset();
    series.annotations.clear();
  }
}

Result<std::unique_ptr<QWidget>> Forecast(model::AppModel& m,
                                          const Args& args) {
  const std::optional<std::string> file = value(args, "--series");
  if (!file)
    return Fail("--view forecast needs --series FILE (forecast_series output)");
  Result<std::string> text = ReadText(*file);
  if (!text) return std::unexpected(text.error());
  Result<kit::ForecastSeries> series = kit::DecodeForecastSeries(*text);
  if (!series) return std::unexpected(series.error());
  Reshape(*series, value(args, "--forecast-state").value_or("filling"));
  // An absent option is read as empty text, and whatever the parser doesn't recognise falls back
  // to the 24-hour window.
  const model::ForecastWindow window =
      model::forecastWindowFromFlag(
          value(args, "--forecast-window").value_or(""))
          .value_or(model::ForecastWindow::h24);
  // The trailing slash keeps a sibling from matching: with root /data, the path /database/x is not
  // inside it.
  const std::string prefix = m.root() + "/";
  const bool inRoot =
      std::any_of(series->annotations.begin(), series->annotations.end(),
                  [&](const auto& a) {
                    return a.culpritPath && a.culpritPath->starts_with(prefix);
                  });
  // One culprit below the model's root is enough for the root to stand in for the home folder;
  // otherwise the home folder comes from the environment.
  const std::string home =
      inRoot ? m.root() : model::HomeFolder(&kit::processEnv);
  return std::make_unique<ForecastGraph>(std::move(*series), false, window,
                                         home, kPalette);
}

// A widget framed to a width with padding on every side, on the window's
// background.
std::unique_ptr<QWidget> Padded(std::unique_ptr<QWidget> inner, int width,
                                int padding) {
  auto frame = std::make_unique<QWidget>();
  frame->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(frame.get());
  layout->setContentsMargins(padding, padding, padding, padding);
  // The width is the inner widget's alone; the margins come on top, so 440 with a padding of 20
  // makes a frame 480 wide.
  inner->setFixedWidth(width);
  // The layout gives the widget the frame as its Qt parent, which then deletes it; hence
  // release().
  layout->addWidget(inner.release());
  return frame;
}

std::unique_ptr<QWidget> FdaHelper(const Args& args) {
  const Bundle bundle = Bundle::current();
  // Outside a bundle there is no root, and the executable's own path takes its place.
  const std::string app = bundle.root.value_or(bundle.executable);
  std::optional<QString> agent;
  if (!has(args, "--no-agent"))
    agent = QString::fromStdString(app + "/Contents/Helpers/brevane");
  auto frame = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(frame.get());
  // An alignment makes the layout keep the view at its own size, centred, instead of stretching it
  // over the frame.
  layout->addWidget(
      new FDADragHelperView(QString::fromStdString(app), agent, {}, kPalette),
      0, Qt::AlignCenter);
  return frame;
}

}  // namespace

Result<std::unique_ptr<QWidget>> content(model::AppModel& m, const Args& args) {
  const std::string view = value(args, "--view").value_or("size");
  // These names share one widget and the name isn't passed on, so any difference between the
  // pictures has to come from the model.
  for (const char* name :
       {"size", "growth", "flame", "rings", "blocks", "wump"})
    if (view == name) return Main(m);
  if (view == "permissions") {
    // The sheet needs a review that is past its deciding stage; until then the main window is
    // drawn alone.
    if (!m.review() || m.deciding()) return Main(m);
    auto* review = new PermissionsReview(m, false, kPalette);
    return std::make_unique<SheetComposition>(Main(m).release(), review, 90,
                                              kPalette);
  }
  if (view == "explain") return Explain(m, args);
  if (view == "forecast") return Forecast(m, args);
  if (view == "menubar") {
    const std::optional<std::string> style = value(args, "--menubar-style");
    // A missing style is passed on as an empty optional for the parser to settle. The menu is
    // drawn open unless --menu is exactly "closed".
    return std::make_unique<MenuBarSnapshot>(m, kit::MenuBarStyleFromRaw(style),
                                             value(args, "--menu") != "closed",
                                             scheme());
  }
  if (view == "settings") {
    if (!m.agent) return Fail("settings view unavailable");
    return Padded(GeneralSettingsView(m, args), 440, 20);
  }
  if (view == "fda-helper") return FdaHelper(args);
  return Fail("--view " + view +
              ": flame, rings, blocks (size, growth), explain, forecast, "
              "menubar, settings or fda-helper");
}

}  // namespace brevane::ui::Offscreen
