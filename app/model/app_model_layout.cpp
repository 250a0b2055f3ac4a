// The layout cache: a chart layout is computed once per change of what it
// is laid out from (mode, focus, hover, t, canvas size, tree), the resting
// layout (no hover enlargement) once per change of the same without the
// hover, and reused by every frame in between.
#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "app/model/app_model.h"

namespace brevane::model {

namespace {

// A canvas the geometry can divide by: a hidden window reports 0 × 0, and
// nothing that is not a finite positive size may reach the layouts.
bool Drawable(QSizeF size) {
  return std::isfinite(size.width()) && std::isfinite(size.height()) &&
         size.width() > 0 && size.height() > 0;
}

std::string_view ModeName(kit::Instrument::Mode mode) {
  return kit::Instrument::rawValue(mode);
}

// The shortest text that reads back as exactly t, in every locale.
std::string Exact(double t) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, t);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

std::optional<std::string> AppModel::layoutKey(QSizeF size,
                                               bool withHover) const {
  if (!tree() || !tree()->nodes.contains(focusID()) || !Drawable(size)) {
    return std::nullopt;
  }
  std::string key = fmt::format("{}|{}|", ModeName(mode()), focusID());
  if (withHover) key += fmt::format("{}|", hoverID().value_or(""));
  key += fmt::format("{}|{:.0f}x{:.0f}|{}|{}", Exact(t()),
                     std::trunc(size.width()), std::trunc(size.height()),
                     tree()->order.size(), tree()->root);
  return key;
}

const kit::Instrument::Layout* AppModel::layout(QSizeF size) {
  std::optional<std::string> key = layoutKey(size, true);
  if (!key) return nullptr;
  if (layoutCache && layoutCache->key == *key) return &layoutCache->layout;
  framePlan_.reset();
  layoutCache = CachedLayout{
      std::move(*key), kit::Instrument::layout(mode(), *tree(), options(size))};
  return &layoutCache->layout;
}

const kit::Instrument::Layout* AppModel::restingLayout(QSizeF size) {
  if (!hoverID()) return layout(size);
  std::optional<std::string> key = layoutKey(size, false);
  if (!key) return nullptr;
  if (restingCache && restingCache->key == *key) return &restingCache->layout;
  kit::Instrument::Options still = options(size);
  still.hover = std::nullopt;
  framePlan_.reset();
  restingCache = CachedLayout{std::move(*key),
                              kit::Instrument::layout(mode(), *tree(), still)};
  return &restingCache->layout;
}

void AppModel::clearLayoutCache() {
  framePlan_.reset();
  layoutCache.reset();
  restingCache.reset();
}

}  // namespace brevane::model
