/*
 * Turns command-line options into fixed states for the controllers behind the Settings views, so
 * that a view can be drawn without a running agent. Small helpers each read their options and fill
 * one pose, with a default for an option that is absent. GeneralSettingsView builds a single block
 * at the system clock's time, while SettingsPreview builds the whole form at a given time and owns
 * the controllers under it. Both set the preview on the model's agent, so the later call decides
 * what that agent shows.
 */
#include "app/offscreen/settings_preview.h"

#include <charconv>
#include <chrono>
#include <optional>

#include "app/bundle/info_dictionary.h"
#include "app/entry/command_line_arguments.h"
#include "app/offscreen/offscreen_model.h"
#include "app/offscreen/offscreen_run.h"
#include "app/privacy/privacy_text.h"
#include "app/settings/history_budget.h"
#include "app/settings/scan_every.h"
#include "app/settings/throttle.h"
#include "app/ui/main/permission_parts.h"
#include "app/ui/settings/general_settings.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui::Offscreen {
namespace {

using kit::CommandLineArguments::has;
using kit::CommandLineArguments::value;
using std::chrono::seconds;

// Nowhere anything could be read or written, even by root: the posed
// controllers never reach the engine or a store.
constexpr char kNowhere[] = "/dev/null/brevane";
// This is 1024 * 1024 * 1024 bytes, or 1 GiB, which a double holds exactly, so casting it to an
// integer loses nothing.
constexpr double kDefaultBudget = 1'073'741'824;

// Keeps the fraction of a second; the agent's poses count back from this number.
double Seconds(kit::Time t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The agent as --agent poses it, at now; the window's pose knows no
// "stale" or "none".
model::AgentController::Preview AgentPose(const Args& args, double now,
                                          bool window) {
  // An absent option poses the agent as on. The last checks go back a day for "off", two hours for
  // "stale" and four minutes for "on".
  const std::string agent = value(args, "--agent").value_or("on");
  model::AgentController::Preview pose;
  if (agent == "off") {
    pose.status = model::AgentController::Status{false, now - 86'400, 300};
  } else if (!window && agent == "stale") {
    pose.status = model::AgentController::Status{true, now - 7'200, 300};
  } else if (window || agent != "none") {
    // In the window any word but "off" ends up here. Elsewhere "none" leaves the status unset, and
    // an unknown word counts as "on".
    pose.status = model::AgentController::Status{true, now - 240, 300};
  }
  return pose;
}

// The hours before a trailing "h", none for any other text.
std::optional<double> HoursOf(const std::string& text) {
  // A lone "h" has no number before it and is refused here.
  if (text.size() < 2 || text.back() != 'h') return std::nullopt;
  double hours = 0;
  const char* end = text.data() + text.size() - 1;
  const auto [ptr, ec] = std::from_chars(text.data(), end, hours);
  // The number must reach right up to the "h": "1.5h" gives 1.5, while "1xh" stops early and gives
  // none.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return hours;
}

// Fills the settings as if read from a configuration. The interval's text is kept even when it
// gives no hours, so the two can differ in whether they are present.
kit::AgentSettings PosedSettings(const Args& args) {
  kit::AgentSettings s;
  s.scanEveryText = value(args, "--scan-every").value_or("1h");
  s.scanEveryHours = HoursOf(s.scanEveryText);
  s.batteryMin = 30;
  s.autoUpdate = true;
  s.roots = {"/Users/jorvin"};
  s.path = "/Users/jorvin/.local/share/brevane/config.json";
  s.throttleText = value(args, "--throttle").value_or("50");
  // Zero stands for the default budget. It remains when the option is absent, says "default" or
  // cannot be read, and the effective budget is then the default size.
  std::uint64_t budget = 0;
  if (const std::optional<std::string> tag = value(args, "--history-budget");
      tag && *tag != "default") {
    if (Result<std::uint64_t> b = kit::HistoryBudget::bytes(*tag)) budget = *b;
  }
  s.historyBudget = budget;
  s.historyBudgetEffective =
      budget == 0 ? static_cast<std::uint64_t>(kDefaultBudget) : budget;
  return s;
}

// An absent option equals neither word, so it poses the login item as enabled, as does an unknown
// word.
model::LoginItemController::Status LoginPose(const Args& args) {
  using Status = model::LoginItemController::Status;
  const std::optional<std::string> login = value(args, "--login");
  if (login == "approval") return Status::requiresApproval;
  if (login == "off") return Status::notRegistered;
  return Status::enabled;
}

SettingsFacts PosedFacts(model::AppModel& m, const Args& args, kit::Time now) {
  SettingsFacts f;
  if (!has(args, "--measuring")) {
    // The posed scan began 7,800 s, or 2 h 10 min, before now. With --measuring both the history
    // and the last scan stay unset.
    const kit::Time start = now - seconds(7'800);
    const std::optional<std::string> outcome = value(args, "--last-outcome");
    f.history = syntheticHistory(start, "/Users/jorvin", true, outcome);
    // For a deferred outcome the last scan lies an hour before that start, 3 h 10 min before now.
    f.lastScan = outcome == "deferred" ? start - seconds(3'600) : start;
  }
  if (const std::optional<std::string> hover = value(args, "--hover-throttle"))
    f.previewHover = kit::ThrottleFromRaw(*hover);
  f.historyUse = HistoryUse{74'000'000, std::nullopt, now - seconds(259'200)};
  // The permission text needs a privacy document; without one neither it nor its callback is set.
  // The callback does nothing, so using it leaves the model alone.
  if (m.privacy()) {
    const kit::PrivacyDoc::Still still = StillNeeded(m);
    f.permissions =
        kit::PrivacyText::banner(still.count, still.bytes, AccessLost(m));
    f.onReviewPermissions = [] {};
  }
  return f;
}

}  // namespace

std::unique_ptr<QWidget> GeneralSettingsView(model::AppModel& m,
                                             const Args& args) {
  const double now = Seconds(std::chrono::system_clock::now());
  m.agent->preview = AgentPose(args, now, false);
  // The frequency comes from the store in the environment's directory and not from --scan-every,
  // which this view ignores.
  const kit::ScanFrequency every = kit::ScanFrequency::configured(
      kit::AutoUpdateStore::live(m.surroundings().env).dir());
  // The callback keeps a reference to the model, and the view works on the model's agent, so the
  // model must outlive the widget.
  return std::make_unique<GeneralSettings>(
      *m.agent, every, [] { return std::chrono::system_clock::now(); },
      [&m](model::Task<void> task) { m.run(std::move(task)); },
      TokensFor(scheme()));
}

SettingsPreview::SettingsPreview(model::AppModel& m, const Args& args,
                                 kit::Time now)
    : defaults_(kit::UserDefaults::inMemory()),
      config_(kNowhere, m.surroundings().env, false),
      login_(
          std::nullopt, [](std::string_view) { return std::string(); },
          m.surroundings().env, false),
      updates_(kit::AutoUpdateStore(kNowhere), m.surroundings().env, false) {
  // The poses are set before the view is built over the controllers, so it never starts from an
  // unposed one.
  m.agent->preview = AgentPose(args, Seconds(now), true);
  config_.preview = PosedSettings(args);
  login_.preview = LoginPose(args);
  updates_.preview = model::AutoUpdateSetting::Preview{
      value(args, "--auto-update") != "off", now - seconds(10'800)};
  // The clock handed over returns the same instant at each call, so ages in the form do not depend
  // on when it is drawn.
  view_ = new SettingsView({*m.agent, config_, login_, updates_}, *defaults_,
                           m.surroundings().env, kit::InfoDictionary::running(),
                           scheme(), [now] { return now; });
  view_->setFacts(PosedFacts(m, args, now));
}

// A view nobody took is deleted here, in the body, while the controllers it was built on still
// exist; members are destroyed only afterwards.
SettingsPreview::~SettingsPreview() {
  if (!taken_) delete view_;
}

SettingsView* SettingsPreview::takeView() {
  taken_ = true;
  return view_;
}

}  // namespace brevane::ui::Offscreen
