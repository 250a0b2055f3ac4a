// The explain panel over the real engine: the model loads --root and
// explains the first folder of the tree named "shared" (else the root
// itself); the panel shows in the window once the sheet arrives, and its
// close action clears the sheet and prints "closed", so a test can press
// Return or click "Done" and see it happen.
#include <QVBoxLayout>
#include <cstdio>

#include "app/model/app_model.h"
#include "app/ui/explain/explain_panel.h"
#include "host_model.h"
#include "host_views.h"

namespace brevane::views {
namespace {

class ExplainHost : public QWidget {
 public:
  explicit ExplainHost(const HostOptions& options)
      : model_(StartHostModel(options)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(model_.get(), &model::AppModel::treeChanged, this,
            [this] { explainOnce(); });
    connect(model_.get(), &model::AppModel::explainSheetChanged, this,
            [this] { show(model_->explainSheet()); });
  }

 private:
  void explainOnce() {
    if (asked_ || !model_->tree()) return;
    asked_ = true;
    std::string id = model_->tree()->root;
    for (const auto& node : model_->tree()->order) {
      if ((*model_->tree())[node].rawName == "shared") id = node;
    }
    model_->explain(id);
  }

  void show(const std::optional<model::ExplainSheet>& sheet) {
    delete panel_;
    panel_ = nullptr;
    if (!sheet) {
      std::printf("closed\n");
      std::fflush(stdout);
      return;
    }
    const double capacity = static_cast<double>(model_->capacity().value_or(0));
    const double avail = static_cast<double>(
        model_->avail().value_or(model_->capacity().value_or(0)));
    panel_ = new ui::ExplainPanel(
        *sheet, capacity - std::min(avail, capacity), capacity,
        [this] { model_->setExplainSheet(std::nullopt); }, kit::Tokens::dark,
        this, [this] { return model_->reducesMotion(); });
    layout_->addWidget(panel_, 0, Qt::AlignHCenter | Qt::AlignTop);
    std::printf("sheet %s\n", sheet->title.c_str());
    std::fflush(stdout);
  }

  std::unique_ptr<model::AppModel> model_;
  QVBoxLayout* layout_ = nullptr;
  ui::ExplainPanel* panel_ = nullptr;
  bool asked_ = false;
};

const bool explainRegistered =
    RegisterHostView("explain", [](const HostOptions& options) {
      return std::make_unique<ExplainHost>(options);
    });

}  // namespace
}  // namespace brevane::views
