// The charts' hover-label self-test (`Brevane --trace-hover FIXTURE
// [--frames DIR]`): in each chart mode it hovers segments one after another,
// samples what the chart would draw every 1/60 s, and checks that hovering
// moves, turns, renames, hides or shows no label but the hovered
// segment's, that the centre texts stay put, that the hovered label stays
// where it was before the hover, and that every hovered frame shows the
// hover note. With --frames it writes the ring chart's first frames of one
// hover as a strip of pictures.
#pragma once

#include <QImage>
#include <QRectF>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/chart/instrument.h"
#include "app/model/app_model.h"
#include "app/offscreen/fixture.h"

namespace brevane::ui::HoverTrace {

using Args = std::vector<std::string>;

// One placed text of a sample.
struct Placed {
  std::string text;
  double x = 0;
  double y = 0;
  double rotate = 0;  // degrees
  std::string anchor;
};

// What the chart draws at one moment.
struct Sample {
  std::optional<std::string> hover;
  double progress = 1;
  std::map<std::string, Placed> labels;  // by drawn item id
  std::vector<Placed> center;
  std::optional<QRectF> note;
};

// 0 when every mode passed, 1 when one failed, 2 when the fixture is
// unreadable or invalid (one line says so). args: the whole argument list,
// read for "--frames DIR".
int run(const std::string& fixture, const Args& args);

// One mode's trace: prints its verdict line and four sweep lines, and with
// a strip folder writes the ring chart's strip there.
bool trace(const Fixture& fixture, kit::Instrument::Mode mode,
           const std::optional<std::string>& frames);

// The chart's texts and note at the model's clock time, at 1400×900; none
// when nothing is drawn.
std::optional<Sample> sample(model::AppModel& model);

// The chart at the model's clock time as a 1400×900 picture on the
// window's background; none when nothing is drawn.
std::optional<QImage> render(model::AppModel& model);

// The images' middles (200, 50, 1000×800) as 500×400 tiles side by side
// in one PNG at path, its folder made first; prints "wrote PATH".
void writeStrip(const std::vector<QImage>& images, const std::string& path);

// How a sample's labels and centre texts changed from the previous one.
struct Counters {
  double moved = 0;         // most a label not hovered moved between frames
  double turned = 0;        // most it turned, in degrees
  int textChanges = 0;      // texts or anchors that changed
  int vanished = 0;         // labels not hovered that came or went
  double centreMoved = 0;   // most a centre text moved
  double hoveredMoved = 0;  // most a hovered label moved while hovered
  double fromPlace = 0;     // most a hovered label left its un-hovered place
  double noteMoved = 0;     // most the note moved while hovering one item
  int noNote = 0;           // hovered frames without a note
  bool passed() const;
};
// Counts the change from previous to current into counters; hovered: the
// ids hovered so far in the sweep; first: the sample before any hover;
// baseline: the sweep's first labels, whose drift raises *drift.
void compare(const Sample& previous, const Sample& current,
             const std::vector<std::string>& hovered, const Sample& first,
             const std::map<std::string, Placed>& baseline, Counters& counters,
             double& drift);

}  // namespace brevane::ui::HoverTrace
