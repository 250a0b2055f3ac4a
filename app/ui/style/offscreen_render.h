// The one way the app draws a view into a picture without a screen: the
// off-screen snapshots, view_host's shots and the views' tests all use it,
// so the same view and inputs give the same PNG bytes everywhere.
//
// The view becomes a top level that is never shown on screen
// (WA_DontShowOnScreen), is resized, laid out and handed its posted events,
// and then paints itself with render() into an ARGB32 premultiplied image
// whose device pixel ratio is the scale, over the window's background or
// over nothing (a view drawn at its ideal size). The image is tagged sRGB,
// the colour space its colours are given in.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QWidget>
#include <optional>
#include <string>

#include "errors/error.h"

namespace brevane::ui {

// Makes widget an unshown top level of `points` (none: its ideal size, the
// size hint, else the size it gave itself), laid out with every posted
// event delivered.
void PrepareUnshown(QWidget& widget, std::optional<QSize> points);

// The widget as it stands, painted with its children at `scale` pixels a
// point over `background` (none: transparent).
QImage RenderImage(QWidget& widget, double scale,
                   std::optional<QColor> background);

// PrepareUnshown, then RenderImage.
QImage RenderUnshown(QWidget& widget, std::optional<QSize> points, double scale,
                     std::optional<QColor> background);

// The picture's PNG encoding, by Qt's PNG writer; empty for a null image.
QByteArray PNGBytes(const QImage& image);

// Writes the PNG to path through a temporary file renamed into place, so no
// partial file is ever left; the folder is made first. Errors: "cannot
// write PATH: REASON".
Status WritePNG(const std::string& path, const QImage& image);

}  // namespace brevane::ui
