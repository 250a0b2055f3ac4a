/*
 * Lays out and paints the large scan card: a ring block with text inside, a title and a cancel
 * button. The card holds the scan state, and the ring block reads it back through a reference each
 * time it paints. A change in the model reaches setScan, which stores the state and calls refresh
 * to update the title, the accessible name, the spin driver and the ring. The static helpers turn
 * a state or a path into text without needing a card; the capsule uses tilde as well.
 */
#include "app/ui/scan/scan_loader.h"

#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "app/model/app_model.h"
#include "app/texts/scan_text.h"
#include "app/ui/scan/scan_ring.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/spin_driver.h"
#include "app/ui/style/token_palette.h"

namespace brevane::ui {
namespace {

constexpr int kLoaderRingSize = 260;
constexpr int kLoaderLineGap = 6;
constexpr double kLoaderPathWidth = 170;

QColor LoaderWithOpacity(const kit::RGB& rgb, double opacity) {
  QColor colour = Colour(rgb);
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

// The ring and the lines inside it.
class LoaderRingBlock : public QWidget {
 public:
  // The loader is still under construction when it arrives here, so the constructor may only store
  // the reference. Its driver is created after this block and is first used in paintEvent.
  LoaderRingBlock(const ScanLoader& loader, const model::AppModel& model,
                  const kit::Tokens::Palette& t, QWidget* parent)
      : QWidget(parent), loader_(loader), model_(model), t_(t) {
    setFixedSize(kLoaderRingSize, kLoaderRingSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const model::ScanState& scan = loader_.scan();
    ScanRing::Picture picture;
    // With no estimated total the fraction is left unset and the ring is drawn without a computed
    // share.
    if (const std::optional<double> total = scan.eta.estimatedTotal) {
      picture.fraction = ScanRing::loaderFraction(scan.done, *total);
    }
    if (loader_.driver().spins()) {
      picture.spinner = ScanRing::spinnerStart(model_.clock()->now());
    }
    ScanRing::paintLoader(painter, QSizeF(size()), picture, t_);
    paintLines(painter);
  }

 private:
  struct Line {
    QString text;
    QFont font;
    QColor colour;
    int flags;
    QRectF box;
  };

  // Works in two passes, because the block can be centred only once its full height is known. The
  // first pass measures each line at the inner width of 2 * (130 - 8 - 3) - 16 = 222 px; the
  // second draws them downwards. Four lines with heights summing to 85 px plus three gaps of 6
  // make 103, so the first starts at (260 - 103) / 2 = 78.5.
  void paintLines(QPainter& painter) {
    const ScanLoader::Lines text = ScanLoader::lines(loader_.scan());
    const QColor ink = Colour(t_.ink), ink2 = Colour(t_.ink2);
    std::vector<Line> lines{{OutsideText(text.mode),
                             Fonts::sans(11, Fonts::Weight::medium),
                             ink2,
                             Qt::AlignHCenter | Qt::TextSingleLine,
                             {}},
                            {OutsideText(text.status),
                             Fonts::sans(17, Fonts::Weight::medium),
                             ink,
                             Qt::AlignHCenter | Qt::TextWordWrap,
                             {}},
                            {OutsideText(text.count),
                             Fonts::mono(11),
                             ink2,
                             Qt::AlignHCenter | Qt::TextSingleLine,
                             {}}};
    if (text.path) {
      lines.push_back({ScanLoader::pathLine(*text.path),
                       Fonts::mono(10),
                       ink2,
                       Qt::AlignHCenter | Qt::TextSingleLine,
                       {}});
    }
    // Inside the track, clear of its 6 px stroke.
    const double inner = 2 * (kLoaderRingSize / 2.0 - 8 - 3) - 16;
    double total = kLoaderLineGap * (static_cast<double>(lines.size()) - 1);
    for (Line& line : lines) {
      // The height of 1000 is just generous room for the status line to wrap in. Drawing must use
      // the same font, width and flags as this measurement, or the text may wrap differently and
      // overrun its box.
      line.box = QFontMetricsF(line.font).boundingRect(
          QRectF(0, 0, inner, 1000), line.flags, line.text);
      total += line.box.height();
    }
    double y = (height() - total) / 2;
    for (const Line& line : lines) {
      const QRectF box((width() - inner) / 2, y, inner, line.box.height());
      painter.setFont(line.font);
      painter.setPen(line.colour);
      painter.drawText(box, line.flags, line.text);
      y += line.box.height() + kLoaderLineGap;
    }
  }

  const ScanLoader& loader_;
  const model::AppModel& model_;
  const kit::Tokens::Palette t_;
};

}  // namespace

ScanLoader::ScanLoader(model::AppModel& model, model::ScanState scan,
                       bool animate, kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent), model_(model), scan_(std::move(scan)), t_(t) {
  TakeTokenPalette(*this, t_);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(28, 28, 28, 28);
  stack->setSpacing(16);
  ring_ = new LoaderRingBlock(*this, model_, t_, this);
  // Only the ring moves between changes: the frames repaint it alone.
  driver_ = new SpinDriver(*ring_, animate,
                           [&model] { return model.reducesMotion(); });
  stack->addWidget(ring_, 0, Qt::AlignHCenter);
  title_ = PlainLabel(QString(), this);
  title_->setFont(Fonts::sans(12));
  QPalette palette = title_->palette();
  palette.setColor(QPalette::WindowText, Colour(t_.ink2));
  title_->setPalette(palette);
  title_->setAlignment(Qt::AlignHCenter);
  stack->addWidget(title_, 0, Qt::AlignHCenter);
  cancel_ = new PanelButton("Cancel", PanelButtonStyle{t_, false}, this);
  stack->addWidget(cancel_, 0, Qt::AlignHCenter);
  // A second press asks again: the engine may not have heard the first.
  connect(cancel_, &QAbstractButton::clicked, this,
          [this] { model_.cancelScan(); });
  connect(&model_, &model::AppModel::scanChanged, this, [this] {
    // Gone: the window takes the card away; until then it shows the last.
    if (model_.scan()) setScan(*model_.scan());
  });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Has to come after the members are set: refresh uses the title, the driver and the ring without
  // null checks.
  refresh();
}

std::string ScanLoader::tilde(std::string_view path) {
  return tilde(path, QDir::homePath().toStdString());
}

std::string ScanLoader::tilde(std::string_view path, std::string_view home) {
  // An empty home is a prefix of any path, so without this test "/srv/data" would pass the check
  // below and become "~/srv/data".
  if (home.empty()) return std::string(path);
  if (path == home) return "~";
  // The character after the prefix must be a slash, so that only whole folder names match. With
  // home "/home/ab", "/home/ab/src" becomes "~/src" but "/home/abc/src" stays as it is. The size
  // test comes first and keeps the index in range.
  if (path.size() > home.size() && path.starts_with(home) &&
      path[home.size()] == '/') {
    return "~" + std::string(path.substr(home.size()));
  }
  return std::string(path);
}

ScanLoader::Lines ScanLoader::lines(const model::ScanState& scan) {
  Lines lines;
  lines.mode = kit::ScanText::loaderTitle(scan.mode);
  // While the index is being written, the phase takes precedence over the time estimate.
  lines.status = scan.phase == kit::ScanText::kWritingIndex
                     ? "saving the index"
                     : kit::ScanText::loader(scan.eta);
  lines.count = scan.eta.progress("folders");
  if (scan.currentPath) lines.path = tilde(*scan.currentPath);
  return lines;
}

std::string ScanLoader::title(const model::ScanState& scan) {
  return "Scanning " + tilde(scan.root) + " \u00B7 " +
         kit::scanning(scan.throttle);
}

QString ScanLoader::pathLine(const std::string& path) {
  // The font must match the one paintLines gives the path line, or the measured 170 px would not
  // be the drawn width. Eliding in the middle keeps both the start of the path and the folder at
  // its end.
  return QFontMetricsF(Fonts::mono(10))
      .elidedText(OutsideText(path), Qt::ElideMiddle, kLoaderPathWidth);
}

void ScanLoader::setScan(model::ScanState scan) {
  scan_ = std::move(scan);
  refresh();
}

void ScanLoader::refresh() {
  title_->setText(OutsideText(title(scan_)));
  const Lines text = lines(scan_);
  // The lines in the ring are painted, not held in labels, so assistive tools get the status and
  // the folder count through this name.
  setAccessibleName(OutsideText(
      kit::ScanText::spoken(scan_.eta, scan_.phase, tilde(scan_.root)) + ", " +
      text.count));
  // Called at each new state as well as at construction. The ring is then repainted explicitly, so
  // that new numbers appear even when nothing spins.
  driver_->start();
  ring_->update();
}

void ScanLoader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(rect(), LoaderWithOpacity(t_.bg, 0.92));
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                         kit::Tokens::radius, kit::Tokens::radius);
  painter.strokePath(outline, QPen(Colour(t_.rule), 1));
}

}  // namespace brevane::ui
