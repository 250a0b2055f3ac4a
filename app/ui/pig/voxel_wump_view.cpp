#include "app/ui/pig/voxel_wump_view.h"

namespace brevane::ui {

VoxelWumpView::VoxelWumpView(model::AppModel& model, bool animate,
                             kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent), model_(model), animate_(animate), t_(t) {}

}  // namespace brevane::ui
