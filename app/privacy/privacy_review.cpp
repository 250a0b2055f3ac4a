/*
 * Builds the review's rows once from the document and the answers, then walks the user through a
 * copy of some of them. begin fills steps from rows_ and sets the stage; record and next then act
 * on the step that index names. Folder answers live in steps only, so beginning again starts from
 * the rows' states, while fullDiskAccess updates both.
 */
#include "app/privacy/privacy_review.h"

#include "app/privacy/privacy_text.h"

namespace brevane::kit {
namespace {

using State = PrivacyReview::State;

State RowState(const PrivacyDoc& doc, const PrivacyDoc::Folder& f,
               const Labels& allowed, const Labels& denied) {
  // A grant is tested first, so a label both allowed and denied reads as granted.
  if (doc.fullDiskAccess || allowed.contains(f.label) ||
      f.state == "measured") {
    return State::granted;
  }
  return denied.contains(f.label) ? State::denied : State::notYet;
}

void ApplyFullDiskAccess(PrivacyReview::Step& step, bool granted) {
  if (!step.kind.isFullDiskAccess()) return;
  if (granted) {
    step.state = State::granted;
  } else if (step.state == State::granted) {
    step.state = State::notYet;
  }
}

}  // namespace

PrivacyReview::PrivacyReview(const PrivacyDoc& doc, const Labels& allowed,
                             const Labels& denied) {
  // Added whatever the document holds, and first: begin and fullDiskAccess rely on rows_.front()
  // being this row.
  rows_.push_back(
      {Kind{}, doc.fullDiskAccess ? State::granted : State::notYet});
  for (const PrivacyDoc::Folder& f : doc.folders) {
    if (f.kind != "protected") continue;
    rows_.push_back({Kind{f}, RowState(doc, f, allowed, denied)});
  }
}

void PrivacyReview::begin(Route chosen) {
  route = chosen;
  steps.clear();
  if (route == Route::fullDiskAccess) {
    steps.push_back(rows_.front());
    stage = Stage::at(0);
    return;
  }
  for (const Step& row : rows_) {
    if (row.kind.folder && row.state != State::granted &&
        PrivacyText::askable(row.kind.folder->label)) {
      steps.push_back(row);
    }
  }
  stage = steps.empty() ? Stage{Stage::Place::summary} : Stage::at(0);
}

void PrivacyReview::record(State state) {
  // A late answer, arriving once the summary is reached, changes nothing.
  if (auto i = index()) steps[*i].state = state;
}

void PrivacyReview::next(bool skip) {
  const std::optional<std::size_t> i = index();
  if (!i) return;
  // A granted step stays granted when skipped, so newlyAllowed still reports it.
  if (skip && steps[*i].state != State::granted) {
    steps[*i].state = State::skipped;
  }
  stage =
      *i + 1 < steps.size() ? Stage::at(*i + 1) : Stage{Stage::Place::summary};
}

void PrivacyReview::fullDiskAccess(bool granted) {
  ApplyFullDiskAccess(rows_.front(), granted);
  for (Step& step : steps) ApplyFullDiskAccess(step, granted);
}

std::optional<std::size_t> PrivacyReview::index() const {
  // stage and steps are public and can be set apart from each other, so the range is checked
  // before any step is touched.
  if (stage.place != Stage::Place::step || stage.index >= steps.size()) {
    return std::nullopt;
  }
  return stage.index;
}

bool PrivacyReview::atFullDiskAccess() const {
  const std::optional<std::size_t> i = index();
  return i && steps[*i].kind.isFullDiskAccess();
}

std::vector<PrivacyDoc::Folder> PrivacyReview::newlyAllowed() const {
  std::vector<PrivacyDoc::Folder> out;
  for (const Step& step : steps) {
    if (step.kind.folder && step.state == State::granted) {
      out.push_back(*step.kind.folder);
    }
  }
  return out;
}

bool PrivacyReview::offersScan() const {
  for (const Step& step : steps) {
    // A granted Full Disk Access step counts too, though newlyAllowed lists no folder for it.
    if (step.state == State::granted) return true;
  }
  return false;
}

}  // namespace brevane::kit
