// What the chart view draws on one tick (DrawFrame, DrawItem) and the morph
// between two pictures that the frames blend (Transition). Shapes are in
// the canvas's points; every polygon is an outline of 16 points a side, so
// any two pair up point by point.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/chart/change_part.h"
#include "app/chart/instrument.h"
#include "app/chart/patch.h"
#include "app/tasks/clock.h"

namespace brevane::model {

// A band drawn over an item: the part of it shared with other folders, or
// the part that grew or shrank since the compared stop.
struct Overlay {
  kit::Instrument::Part part;
  std::vector<kit::Point> pts;
  bool shared = false;
};

struct DrawItem {
  std::string id;
  std::vector<kit::Point> pts;  // the polygon to fill now
  kit::Patch patch;             // the shape in the current layout
  int rel = 0;                  // depth below the focus
  bool rest = false;            // a folder's "other files" row
  kit::Patch resting;           // the shape without the hover enlargement
  // The shape now; none while the item morphs point by point (between a
  // rectangle and a ring sector).
  std::optional<kit::Patch> shape;
  std::vector<Overlay> overlays;  // the shared band first, then the change
  // The band a rescan freed, during the move after a scan.
  std::optional<std::vector<kit::Point>> freed;
};

struct DrawFrame {
  kit::Instrument::Layout layout;
  std::vector<DrawItem> items;  // drawing order
  double progress = 1;          // the running morph's eased progress
  // Nothing moves but a hover enlargement.
  bool steady = true;
};

// The picture as drawn when a change began, which the next frames blend
// into the new layout.
struct Transition {
  kit::Instrument::Layout from;
  // A change begun while another morph still blended: the items as they
  // were drawn, by point (pts) and, where they had one, by shape.
  std::unordered_map<std::string, std::vector<kit::Point>> pts;
  std::unordered_map<std::string, kit::Patch> shapes;
  // A change begun at rest: the picture was `from` itself, each item its
  // shape there, so nothing else is kept. A key press or a hover would
  // otherwise outline every item on screen.
  bool fromAtRest = false;
  Clock::Instant start;
  double duration = 0;  // seconds
  bool hoverOnly = false;
};

}  // namespace brevane::model
