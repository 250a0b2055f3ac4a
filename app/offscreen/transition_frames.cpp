/*
 * Renders the change from one scan to the next as PNG stills. transitionFrames checks the after
 * fixture, makes the folder, then has frameModel build a fresh model for each moment in kFrames,
 * draws it and writes it, keeping the images for contactStrip. frameModel passes its trees through
 * fineFills, which reads the finer fixtures with checkedTree. An error returns at once, so a
 * failure midway leaves the files already written in place.
 */
#include "app/offscreen/transition_frames.h"

#include <QColorSpace>
#include <QFont>
#include <QPainter>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/chart/pig.h"
#include "app/chart/spring.h"
#include "app/entry/command_line_arguments.h"
#include "app/format/number_text.h"
#include "app/model/app_model.h"
#include "app/offscreen/fixture_validate.h"
#include "app/offscreen/offscreen_model.h"
#include "app/offscreen/option_number.h"
#include "app/transition/scan_transition.h"
#include "app/ui/main/main_view.h"
#include "app/ui/style/offscreen_render.h"
#include "app/ui/style/theme.h"
#include "app/ui/style/view_env.h"

namespace brevane::ui::Offscreen {
namespace {

using kit::CommandLineArguments::has;
using kit::CommandLineArguments::value;
namespace ScanTransition = kit::ScanTransition;

// The moments of the move each frame shows, as fractions of its length.
struct FrameAt {
  double fraction;
  const char* label;
};
// Fractions may pass 1: 1.625 of the 0.8 s move is 1.3 s, the half second after its end that the
// label names.
constexpr FrameAt kFrames[] = {{0, "0 %"},     {0.25, "25 %"},
                               {0.5, "50 %"},  {0.75, "75 %"},
                               {1.0, "100 %"}, {1.625, "+0.5 s (ghost)"}};

constexpr int kGap = 12;
constexpr int kLabelBand = 28;
constexpr int kLabelInset = 6;

std::size_t CountKind(const ScanTransition::Combined& c,
                      ScanTransition::Kind kind) {
  std::size_t n = 0;
  for (const auto& entry : c.kind) n += entry.second == kind;
  return n;
}

std::string CannotWrite(const std::string& path, int err) {
  return "cannot write " + path + ": " + std::strerror(err);
}

// The main window as a frame shows it.
QImage RenderFrame(model::AppModel& m, double width, double height,
                   double scale) {
  // The view only borrows the model and lives for this one call, so the model must outlast it.
  MainView view(m, false, ViewEnv{.nativeMenus = false});
  return RenderUnshown(view,
                       QSize(static_cast<int>(std::lround(width)),
                             static_cast<int>(std::lround(height))),
                       scale, Theme::background());
}

Status WriteFrame(const std::string& path, const QImage& image) {
  // A null image carries no reason of its own, so one from the renderer or from contactStrip is
  // reported as lack of memory.
  if (image.isNull()) return Fail(CannotWrite(path, ENOMEM));
  return WritePNG(path, image);
}

}  // namespace

Result<kit::VTree> checkedTree(const std::string& path) {
  Result<Fixture> fixture = Fixture::read(path);
  if (!fixture) return std::unexpected(fixture.error());
  if (Status ok = validate(*fixture); !ok) return std::unexpected(ok.error());
  // The node is moved out only after validate has seen the whole fixture.
  const std::vector<kit::TreeNode> one{std::move(fixture->node)};
  return kit::VTree::serve(one);
}

Result<std::pair<kit::VTree, kit::VTree>> fineFills(kit::VTree old,
                                                    kit::VTree current,
                                                    const Args& args,
                                                    bool quiet) {
  const std::optional<std::string> beforeFile = value(args, "--before-fine");
  const std::optional<std::string> afterFile = value(args, "--after-fine");
  // One option alone counts as none: the trees go back as they came and the file that was named is
  // not read.
  if (!beforeFile || !afterFile)
    return std::pair{std::move(old), std::move(current)};
  Result<kit::VTree> fineOld = checkedTree(*beforeFile);
  if (!fineOld) return std::unexpected(fineOld.error());
  Result<kit::VTree> fineNew = checkedTree(*afterFile);
  if (!fineNew) return std::unexpected(fineNew.error());
  // Taken before the loop below replaces the trees, because the report compares the counts before
  // and after filling.
  const ScanTransition::Combined unfilled =
      ScanTransition::combine(old, current);
  // The list is settled before either tree changes, so every fill refers to the unfilled pair.
  const std::vector<ScanTransition::Fill> fills =
      ScanTransition::fills(old, current, 64);
  std::size_t oldSide = 0;
  for (const ScanTransition::Fill& fill : fills) {
    const bool isOld = fill.side == ScanTransition::Fill::Side::old;
    oldSide += isOld;
    // A reference, so the assignment below writes back to old or current and a later fill on the
    // same side builds on the earlier ones.
    kit::VTree& tree = isOld ? old : current;
    const kit::VTree& fine = isOld ? *fineOld : *fineNew;
    // When the finer tree yields nothing for this parent the tree stays as it is. The report
    // counts the fills asked for, not the fills made.
    if (std::optional<kit::VTree> sub = fine.shallow(fill.parent))
      tree = tree.filling(fill.parent, *sub, fill.keys);
  }
  if (!quiet) {
    const ScanTransition::Combined filled =
        ScanTransition::combine(old, current);
    using K = ScanTransition::Kind;
    // Goes to standard error so that standard output holds just the "wrote" line.
    std::fprintf(stderr,
                 "fills: %zu (old side %zu); deleted %zu→%zu, new %zu→%zu\n",
                 fills.size(), oldSide, CountKind(unfilled, K::deleted),
                 CountKind(filled, K::deleted), CountKind(unfilled, K::newItem),
                 CountKind(filled, K::newItem));
    std::fflush(stderr);
  }
  return std::pair{std::move(old), std::move(current)};
}

QImage contactStrip(const std::vector<std::pair<QImage, std::string>>& frames) {
  if (frames.empty()) return {};
  const QSize first = frames.front().first.size();
  // The first frame sets the cell size, and each image is scaled into a cell of that size whatever
  // its own.
  const int w = first.width() / 2;
  const int h = first.height() / 2;
  const int m = static_cast<int>(frames.size());
  // Computed in long long so that many or wide frames cannot overflow an int. Six frames 1600 wide
  // give 5 × 12 + 6 × 800 = 4860.
  const long long width =
      static_cast<long long>(m - 1) * kGap + static_cast<long long>(m) * w;
  const long long height = h + kLabelBand;
  // The limit of 1048576 on each side also keeps the casts to int below within range.
  if (width <= 0 || height <= 0 || width > 1 << 20 || height > 1 << 20)
    return {};
  QImage strip(static_cast<int>(width), static_cast<int>(height),
               QImage::Format_ARGB32_Premultiplied);
  if (strip.isNull()) return {};
  strip.setColorSpace(QColorSpace::SRgb);
  // A new QImage has uninitialised pixels, and this colour is what shows in the gaps and the label
  // band.
  strip.fill(QColor::fromRgbF(0.04f, 0.05f, 0.06f, 1));
  QPainter painter(&strip);
  // The frames are drawn at half size; without this hint Qt would drop pixels instead of blending
  // them.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(14);
  font.setWeight(QFont::Medium);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const int descent = painter.fontMetrics().descent();
  for (int k = 0; k < m; ++k) {
    const int x = k * (w + kGap);
    painter.drawImage(QRect(x, kLabelBand, w, h), frames[k].first);
    // drawText takes a point on the baseline, so the descent is subtracted to keep the lowest
    // strokes 6 above the frame. With a descent of 3 the baseline is at 28 - 6 - 3 = 19.
    painter.drawText(
        QPoint(x + kLabelInset, kLabelBand - kLabelInset - descent),
        QString::fromStdString(frames[k].second));
  }
  return strip;
}

Result<std::unique_ptr<model::AppModel>> frameModel(const Fixture& before,
                                                    const Fixture& after,
                                                    const Args& args,
                                                    double fraction,
                                                    bool quiet) {
  const bool reduce = has(args, "--reduce");
  // The fraction is taken of this length: 0.5 means 0.4 s, or 0.15 s with --reduce.
  const double duration = reduce ? 0.3 : ScanTransition::duration;
  std::unique_ptr<model::AppModel> m = model(before, args);
  // Clears whatever scan model() set up from args, so the frames of the move are drawn without
  // one.
  m->setScan(std::nullopt);
  if (!m->tree()) return Fail("the fixture has no tree to draw");
  // Must be read before setAvail and the new tree bring in the after scan, since the spring starts
  // from the before scan's fatness.
  const double start = m->displayFatness();
  m->setAvail(after.avail);
  const std::vector<kit::TreeNode> afterReply{after.node};
  Result<std::pair<kit::VTree, kit::VTree>> trees =
      fineFills(*m->tree(), kit::VTree::serve(afterReply), args, quiet);
  if (!trees) return std::unexpected(trees.error());
  const double elapsed = duration * fraction;
  const auto since = std::chrono::duration_cast<model::Clock::Duration>(
      std::chrono::duration<double>(elapsed));
  // The start is put back by the elapsed time, so the move looks as if it had been playing that
  // long already.
  m->playScanChange(trees->first, std::move(trees->second), std::nullopt,
                    m->clock()->monotonic() - since, false);
  // A copy of the move is marked reduced and set again, so that its flag agrees with the one given
  // to progress below.
  if (reduce && m->scanMove()) {
    model::ScanMove move = *m->scanMove();
    move.reduce = true;
    m->setScanMove(std::move(move));
  }
  // The position comes from elapsed, not from the clock, so the time spent building the model does
  // not shift the frame.
  m->setT(ScanTransition::progress(elapsed, reduce).t);
  // The mascot springs from its fatness before towards the after scan's;
  // under reduced motion it stands at the after scan's at once.
  double shown = m->displayFatness();
  if (!reduce) {
    const double target = kit::targetFatness(m->usedFraction(), m->pigWeight());
    kit::Spring spring(start);
    // Whole steps of a sixtieth of a second: 0.4 s gives 24 steps. At fraction 0 there are none,
    // and the mascot stays at start.
    const int steps = static_cast<int>(std::floor(elapsed * 60));
    for (int s = 0; s < steps; ++s) spring.step(target, 1.0 / 60, false);
    shown = spring.value;
  }
  m->setShownFatness(shown);
  return m;
}

Status transitionFrames(const Fixture& before, const Args& args,
                        const std::string& dir) {
  // 1. The after scan, read and checked before anything is written.
  const std::optional<std::string> afterFile = value(args, "--after");
  if (!afterFile) return Fail("--transition-frames needs --after FILE");
  Result<Fixture> after = Fixture::read(*afterFile);
  if (!after) return std::unexpected(after.error());
  if (Status ok = validate(*after); !ok) return ok;
  // 2.
  std::error_code made;
  // A folder that already exists is no error, so a second run into it goes on and writes over the
  // same names.
  std::filesystem::create_directories(dir, made);
  if (made) return Fail("cannot write " + dir + ": " + made.message());
  // 3.
  const double width = optionNumber(args, "--width", "1600", 1600);
  const double height = optionNumber(args, "--height", "1000", 1000);
  const double scale = optionNumber(args, "--scale", "1", 1);

  std::vector<std::pair<QImage, std::string>> kept;
  // 4.
  const bool scanning = value(args, "--state") == "scanning";
  if (scanning) {
    // Drawn straight from model(), not through frameModel, which would clear the scan this frame
    // is meant to show. It is kept first and so stands leftmost in the strip.
    std::unique_ptr<model::AppModel> m = model(before, args);
    const std::string path = dir + "/transition-scanning.png";
    const QImage image = RenderFrame(*m, width, height, scale);
    if (Status ok = WriteFrame(path, image); !ok) return ok;
    kept.emplace_back(image, "scanning");
  }
  // 5.
  for (std::size_t i = 0; i < std::size(kFrames); ++i) {
    // Every frame repeats the fills on a model of its own, so all but the first are quiet and the
    // report appears once.
    Result<std::unique_ptr<model::AppModel>> framed =
        frameModel(before, *after, args, kFrames[i].fraction, i > 0);
    if (!framed) return std::unexpected(framed.error());
    model::AppModel* m = framed->get();
    // The fixed zero gives two-digit names for indexes up to 9. The "wrote" line below spells out
    // 00…05, so it has to change along with the number of kFrames.
    const std::string name = "/transition-0" + std::to_string(i) + ".png";
    const QImage image = RenderFrame(*m, width, height, scale);
    if (Status ok = WriteFrame(dir + name, image); !ok) return ok;
    kept.emplace_back(image, kFrames[i].label);
  }
  // 7.
  if (kept.empty()) return Fail("no transition frames rendered");
  const std::string stripPath = dir + "/transition-strip.png";
  // A strip that fails returns before the line below is printed, so that line means every image
  // was written.
  if (Status ok = WriteFrame(stripPath, contactStrip(kept)); !ok) return ok;
  // 8.
  std::printf("wrote %s/%stransition-00…05.png and transition-strip.png\n",
              dir.c_str(), scanning ? "transition-scanning.png, " : "");
  std::fflush(stdout);
  return {};
}

}  // namespace brevane::ui::Offscreen
