/*
 * Builds a row of child widgets from the model's growth report and fits it to whatever width the
 * strip has. The work is split in two: rebuild() replaces the parts and works out in rowWidths_
 * how wide the row would be for each number of chips, and place() picks a number from that table,
 * then shows, hides and moves the parts. Model signals lead to rebuild(), while a resize runs
 * place() alone. So culprits_, chips_ and rowWidths_ must be filled together before place() reads
 * them.
 */
#include "app/ui/top/culprits_strip.h"

#include <QFontMetricsF>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "app/chart/growth_color.h"
#include "app/history/compare_text.h"
#include "app/model/app_model.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/measured.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/plot_text.h"
#include "app/ui/style/theme.h"
#include "app/ui/top/culprit_chip.h"

namespace brevane::ui {
namespace {

// The return after the switch covers a value outside the enumerators; with no default, the
// compiler can still warn about an unhandled one.
std::string WindowText(model::GrowthBase base) {
  switch (base) {
    case model::GrowthBase::h1:
      return "1 h";
    case model::GrowthBase::h24:
      return "24 h";
    case model::GrowthBase::d7:
      return "7 d";
  }
  return "24 h";
}

std::string LabelHelp(const model::AppModel& model) {
  const std::optional<int> index = model.compareIndex();
  const std::vector<model::Stop>& stops = model.stops();
  // Stays null when no stop is being compared against or the index is out of range, and the text
  // then speaks of the last scan.
  const model::Stop* stop =
      index && *index >= 0 && *index < static_cast<int>(stops.size())
          ? &stops[static_cast<std::size_t>(*index)]
          : nullptr;
  if (stop != nullptr) {
    if (std::optional<std::string> note =
            kit::CompareText::chipsNote(stop->base)) {
      return *note;
    }
  }
  return "Growth since " + (stop != nullptr ? stop->label : "the last scan");
}

// A one-line text part, sized to its text.
QLabel* StripText(const QString& text, const QFont& font, const QColor& colour,
                  QWidget* parent) {
  QLabel* label = PlainLabel(text, font, colour, parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const QFontMetricsF metrics(font);
  // Rounded up, so that a fraction of a pixel does not cut the last letter.
  label->resize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))),
                static_cast<int>(std::ceil(metrics.height())));
  return label;
}

}  // namespace

// The model is held by reference and must outlive the strip.
CulpritsStrip::CulpritsStrip(model::AppModel& model, bool interactive,
                             QWidget* parent)
    : QWidget(parent), model_(model), interactive_(interactive) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  using M = model::AppModel;
  // Each of these feeds something rebuild() reads: the report, the stops and base behind the label
  // and its help, and the root that chip names are shortened by.
  for (auto changed : {&M::culpritsChanged, &M::stopsChanged,
                       &M::compareBaseChanged, &M::rootChanged}) {
    connect(&model_, changed, this, &CulpritsStrip::rebuild);
  }
  rebuild();
}

CulpritsStrip::~CulpritsStrip() = default;

std::size_t CulpritsStrip::choose(const std::vector<int>& rowWidths,
                                  int available) {
  // Goes from the fullest row down, because widths need not rise with n: the full row has no more
  // chip and may be narrower than the one before it. With widths 120, 300, 450, 700 and 699
  // available, n = 3 fails and n = 2 is returned.
  for (std::size_t n = rowWidths.size(); n-- > 0;) {
    if (rowWidths[n] <= available) return n;
  }
  return 0;
}

void CulpritsStrip::rebuild() {
  // On the first call these are null, which delete accepts. Afterwards total_ and note_ are
  // cleared because they may not be made again, whereas label_ and more_ get a new widget on every
  // pass.
  delete label_;
  delete total_;
  delete note_;
  for (CulpritChip* chip : chips_) delete chip;
  delete more_;
  total_ = note_ = nullptr;
  chips_.clear();

  const std::optional<kit::GrowthReport> report = model_.growthReport();
  culprits_ = report ? report->culprits : std::vector<kit::Culprit>{};
  const std::string window = WindowText(model_.base());
  const QFont strong = Fonts::sans(11, Fonts::Weight::semibold);
  label_ = StripText(Q("Growth " + window), strong, Theme::dim(), this);
  label_->setToolTip(PlainToolTip(OutsideText(LabelHelp(model_))));
  measured(*label_, "label");
  // Collects the width of the parts that are there whatever the number of chips: label, total and
  // note.
  int fixed = label_->width();
  if (report) {
    const QColor colour =
        report->totalGrowth < 1 ? Theme::dim() : Colour(kit::GrowthColor::grow);
    total_ = StripText(Q(report->totalText()), strong, colour, this);
    if (report->anyUnsure()) {
      total_->setToolTip(
          PlainToolTip(Q("Growth " + window + " " + report->totalText() + ": " +
                         kit::GrowthReport::approximateTotal)));
    }
    measured(*total_, "total");
    fixed += kSpacing + total_->width();
    if (culprits_.empty()) {
      note_ = StripText(report->hasHistory()
                            ? "nothing growing above 256 MB"
                            : "no history yet (needs two saved scans)",
                        Fonts::sans(11), Theme::faint(), this);
      fixed += kSpacing + note_->width();
    }
  }
  // An empty root is passed on as none: placeName() would otherwise test for the bare prefix "/"
  // and take every absolute path as lying inside it.
  const std::optional<std::string> root =
      model_.root().empty() ? std::nullopt
                            : std::optional<std::string>(model_.root());
  for (std::size_t i = 0; i < culprits_.size(); ++i) {
    const kit::Culprit& c = culprits_[i];
    const bool zooms = interactive_ && c.kind == "dir" && c.path;
    auto* chip = new CulpritChip(CulpritChipLook::of(c, root), zooms, this);
    if (zooms) {
      // The folder's bytes as the file system spells them: a name that
      // is not UTF-8 must reach the engine unchanged to resolve.
      connect(chip, &QAbstractButton::clicked, this,
              [this, path = c.path->bytes()] { model_.zoom(path, false); });
    }
    chip->resize(chip->sizeHint());
    measured(*chip, "chip." + std::to_string(i));
    chips_.push_back(chip);
  }
  more_ = new MoreChip(this);
  measured(*more_, "more");

  // Entry n is the fixed parts, the first n chips and, while some culprits are left over, a more
  // chip for the rest. With fixed 100 and chips of 50 and 60, the last entry is 100 + 58 + 68 =
  // 226, and entry 1 is 158 + 8 plus a more chip for one culprit.
  rowWidths_.assign(culprits_.size() + 1, fixed);
  int chipsWidth = 0;
  for (std::size_t n = 0; n <= culprits_.size(); ++n) {
    if (n > 0) chipsWidth += kSpacing + chips_[n - 1]->width();
    rowWidths_[n] += chipsWidth;
    if (n < culprits_.size()) {
      rowWidths_[n] +=
          kSpacing + MoreChip::sizeFor(culprits_.size() - n).width();
    }
  }
  updateGeometry();
  place();
}

void CulpritsStrip::place() {
  shown_ = choose(rowWidths_, width());
  int x = 0;
  // Hidden parts return before x moves on, so they leave no gap. A child made after its parent was
  // shown stays hidden until setVisible(true) is called on it.
  auto put = [&](QWidget* part, bool visible) {
    if (part == nullptr) return;
    part->setVisible(visible);
    if (!visible) return;
    const QSize size = part->size();
    part->move(x, (height() - size.height()) / 2);
    x += size.width() + kSpacing;
  };
  put(label_, true);
  put(total_, true);
  put(note_, true);
  for (std::size_t i = 0; i < chips_.size(); ++i) put(chips_[i], i < shown_);
  // The more chip is refilled and resized before put() reads its size, since the culprits it
  // stands for change with the width.
  if (shown_ < culprits_.size()) {
    more_->set({culprits_.begin() + static_cast<std::ptrdiff_t>(shown_),
                culprits_.end()});
    more_->resize(more_->sizeHint());
  }
  put(more_, shown_ < culprits_.size());
}

void CulpritsStrip::resizeEvent(QResizeEvent*) { place(); }

QSize CulpritsStrip::sizeHint() const {
  // Asks for the row with all chips; a narrower strip is handled by place().
  return {rowWidths_.empty() ? 0 : rowWidths_.back(), kHeight};
}

}  // namespace brevane::ui
