// The state line of the QA script driver: what each part of the interface
// would show, read from the model.
#include <algorithm>

#include "app/chart/instrument.h"
#include "app/format/calendar.h"
#include "app/history/compare_text.h"
#include "app/history/history_text.h"
#include "app/model/agent_controller.h"
#include "app/offscreen/qa_script.h"
#include "app/privacy/privacy_text.h"
#include "app/texts/scan_text.h"
#include "app/ui/scan/scan_now_button.h"

namespace brevane::ui::Offscreen {
namespace {

using Json = kit::Json;

// Writes a missing value as null instead of leaving its key out, so that the state line has the
// same keys after every step.
template <typename T>
Json Or(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Gives null without an id, without a tree, or when the tree no longer holds the id. The state
// line can therefore show a hover_id whose hover path is null.
Json PathOf(const model::AppModel& m, const std::optional<std::string>& id) {
  if (!id || !m.tree() || m.tree()->nodes.find(*id) == nullptr) return nullptr;
  return m.tree()->path(*id);
}

// Describes the open review: its stage, each step as "title: state" such as "Allow Desktop:
// Allowed", and the closing summary, which stays null until the summary stage is reached.
Json Review(const kit::PrivacyReview& review) {
  using Place = kit::PrivacyReview::Stage::Place;
  // Made an array explicitly, because a default Json is null and a review without steps should
  // print an empty list.
  Json steps = Json::array();
  for (const kit::PrivacyReview::Step& step : review.steps) {
    steps.push_back(kit::PrivacyText::stepTitle(step) + ": " +
                    kit::PrivacyText::state(step.state));
  }
  // Between the overview and the summary the stage carries an index, which is turned into a text
  // such as "Step 1 of 2".
  Json stage = review.stage.place == Place::overview ? Json("overview")
               : review.stage.place == Place::summary
                   ? Json("summary")
                   : Json(kit::PrivacyText::stepOf(review.stage.index,
                                                   review.steps.size()));
  return {{"stage", std::move(stage)},
          {"steps", std::move(steps)},
          {"summary", review.stage.place == Place::summary
                          ? Json(kit::PrivacyText::summary(review))
                          : Json(nullptr)},
          {"offers_scan", review.offersScan()}};
}

Json Privacy(const model::AppModel& m, const std::vector<std::string>& probed) {
  if (!m.privacy()) return nullptr;
  const kit::PrivacyDoc& doc = *m.privacy();
  const std::string& identity = model::AppModel::privacyIdentity();
  // Without a privacy memory no folder counts as allowed, so the document's needs stand unreduced.
  const kit::Labels allowed =
      m.privacyMemory ? m.privacyMemory->allowed(identity) : kit::Labels{};
  // What is still needed once the allowed folders are taken into account. The banner and the panel
  // both use this result, so their counts and sizes agree.
  const kit::PrivacyDoc::Still still = doc.still(allowed);
  Json banner = nullptr;
  // The banner is held back while the model is deciding, even if it would otherwise be due.
  if (m.privacyBanner() && !m.deciding()) {
    // A posed value wins over what the memory says. Without either, access does not count as lost.
    const bool lost = m.privacyLostPreview.value_or(
        m.privacyMemory && m.privacyMemory->lost(doc, identity));
    banner = kit::PrivacyText::banner(still.count, still.bytes, lost);
  }
  const bool card =
      !m.deciding() && m.agent && m.agent->preview && m.agent->preview->card;
  // The keys are written whatever the state, with null for parts not on show; the privacy test
  // counts thirteen of them.
  return {
      {"banner", std::move(banner)},
      {"panel", still.count > 0
                    ? Json(kit::PrivacyText::panel(still.count, still.bytes))
                    : Json(nullptr)},
      {"full_disk_access", doc.fullDiskAccess},
      {"full_disk_access_known", doc.fullDiskAccessKnown},
      {"identity", identity},
      {"fda_helper", m.fdaHelper().shown()},
      {"allow", m.allowedFolders()},
      {"probed", probed},
      {"deciding", m.deciding()},
      {"scan_now_shown", !m.deciding()},
      {"agent_card_shown", card},
      {"agent_held", m.agent && m.agent->held()},
      {"review", m.review() ? Review(*m.review()) : Json(nullptr)},
  };
}

// Describes the history bar, or gives null when the model has none. Both the shown and the
// compared index are used on the stops directly, so the bar must have stops and keep both indices
// within them.
Json History(const model::AppModel& m) {
  if (!m.history()) return nullptr;
  const kit::HistoryBar& bar = *m.history();
  const kit::Calendar calendar;
  // A bar may have no stop for the present. Then nothing counts as showing now, and the chip is
  // written.
  const std::optional<int> now = bar.nowIndex();
  const bool showingNow = now && bar.showing == *now;
  const kit::HistoryStop& shown = bar.stops[bar.showing];
  // Times are worded relative to the model's historyNow and not to the system clock, so the texts
  // follow the time the model was given.
  return {
      {"showing", bar.showing},
      {"compare", bar.compare},
      {"showing_now", showingNow},
      {"showing_spoken",
       kit::HistoryText::spoken("Showing", shown, m.historyNow, calendar)},
      {"compare_spoken",
       kit::HistoryText::spoken("Compared with", bar.stops[bar.compare],
                                m.historyNow, calendar)},
      {"chip", showingNow ? Json(nullptr)
                          : Json(kit::HistoryText::chip(shown.at, m.historyNow,
                                                        calendar))},
      {"chip_help", kit::HistoryText::chipHelp},
  };
}

}  // namespace

// Gathers one step's line from the model without changing it. The order of the keys here does not
// matter, since the line writer sorts them.
Json qaState(const model::AppModel& m, const std::string& step,
             const std::vector<std::string>& probed) {
  const std::optional<int> compare = m.compareIndex();
  // The index is checked against the stops before use. Outside them compare_index still prints the
  // number, while compare_stop and compare_title are null.
  const model::Stop* stop =
      compare && *compare >= 0 &&
              static_cast<std::size_t>(*compare) < m.stops().size()
          ? &m.stops()[*compare]
          : nullptr;
  Json title = nullptr;
  if (stop) {
    const kit::Calendar calendar;
    // Stays empty for a stop without a time, and the title is then worded from the label alone.
    std::optional<kit::DateTime> at;
    if (stop->at)
      at = std::chrono::time_point_cast<kit::DateTime::duration>(*stop->at);
    title =
        "Compared with " + kit::CompareText::item(stop->label, at, calendar);
  }
  const bool scanning = m.scan().has_value();
  // The button's text changes only when a scan is running and has something to say; an empty
  // progress text leaves "Scan now" in place.
  std::string scanText = "Scan now";
  if (scanning) {
    const std::string inline_ = kit::ScanText::inlineText(
        m.scan()->eta, m.scan()->phase
                           ? std::optional<std::string_view>(*m.scan()->phase)
                           : std::nullopt);
    if (!inline_.empty()) scanText = inline_;
  }
  // Indexed by the numeric value of the model's base, so the labels must keep the order of that
  // enumeration, and a new base needs a label here.
  static constexpr std::string_view kBases[] = {"1 h", "24 h", "7 d"};
  const std::optional<std::string>& hover = m.hoverID();
  Json hoverChange = nullptr;
  // Null unless something is hovered, the tree still holds it and the model has a change to note
  // for it.
  if (hover && m.tree()) {
    if (const kit::VNode* node = m.tree()->nodes.find(*hover))
      hoverChange = Or(m.noteChange(*node));
  }
  // The voiceover text describes the hovered node and falls back to the focus when nothing is
  // hovered.
  return {
      {"step", step},
      {"focus_id", m.focusID()},
      {"focus", PathOf(m, m.focusID())},
      {"mode", kit::Instrument::rawValue(m.mode())},
      {"t", m.t()},
      {"compare_index", Or(compare)},
      {"compare_stop", stop ? Json(stop->label) : Json(nullptr)},
      {"compare_title", std::move(title)},
      {"thumb_index", Or(compare)},
      {"chips_label",
       "Growth " + std::string(kBases[static_cast<int>(m.base())])},
      {"status_line", m.statusLine()},
      {"hover_id", Or(hover)},
      {"hover", PathOf(m, hover)},
      {"scan_now",
       {{"text", scanText},
        {"enabled", !scanning},
        {"cancel_enabled", scanning},
        {"help", ScanNowButton::idleHelp(m.pastDrawn)}}},
      {"other_scan_now_enabled", !scanning},
      {"scanning", scanning},
      {"big_loader", m.showsBigLoader()},
      {"agent_card_allowed", !m.deciding()},
      {"plot_usable", m.plotUsable()},
      {"message", Or(m.message())},
      {"voiceover", m.describe(hover.value_or(m.focusID()))},
      {"hover_change", std::move(hoverChange)},
      {"history", History(m)},
      {"privacy", Privacy(m, probed)},
  };
}

}  // namespace brevane::ui::Offscreen
