// The explain panel over sheets the app model builds from the engine built
// in this tree, for folders the test makes:
//
//   root ─┬─ pair/f        (hard-linked from mate/f: one sharing place)
//         ├─ mate/f
//         ├─ shared/big    (hard-linked from l1 … l7/big: seven places)
//         ├─ l1 … l7/big
//         ├─ twins/a, b    (hard links of each other: nothing outside)
//         ├─ lent/own, own2 (hard links of each other) and lent/f
//         ├─ keeper/f      (hard-linked from lent/f: one sharing place)
//         ├─ repo          (git: a changed file and an untracked one)
//         ├─ plain/readme  (no repository)
//         ├─ busy          (a process of the test works inside)
//         ├─ nl⏎name        (a line feed in its name)
//         └─ esc␛[31m      (an escape sequence in its name)
//   /dev/shm/…/empty       (tmpfs: an empty folder holds no blocks)
//
// and the renders of the panel as the main window's sheet shows it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/format/format.h"
#include "app/ui/explain/explain_panel.h"
#include "app/ui/explain/share_picture.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/recording_painter.h"
#include "app/ui/style/scan_views_fixture.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;

// Folder names a terminal or a label would obey rather than show.
constexpr const char* kHostileNames[] = {"nl\nname", "esc\x1b[31m"};

void Git(const fs::path& repo, std::vector<std::string> args) {
  proc::RunSpec spec;
  spec.argv = {"git",
               "-C",
               repo.string(),
               "-c",
               "user.name=t",
               "-c",
               "user.email=t@example.org"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.limit = std::chrono::seconds(60);
  const Result<std::string> out = proc::Output(spec);
  ASSERT_TRUE(out) << out.error().message();
}

void Write(const fs::path& file, std::size_t bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << std::string(bytes, 'x');
}

// The panel as the main window's sheet: on the window's background at
// 1280 x 800, centred at the top, alike in light and dark appearance.
QImage SheetRender(const std::function<std::unique_ptr<ExplainPanel>()>& make,
                   const std::string& name) {
  QImage images[2];
  int i = 0;
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    ApplyAppearance(appearance);
    std::unique_ptr<ExplainPanel> panel = make();
    panel->ensurePolished();
    panel->resize(panel->sizeHint());
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Colour(kit::Tokens::dark.bg));
    panel->render(&image, QPoint((1280 - panel->width()) / 2, 0));
    images[i++] = image;
  }
  EXPECT_EQ(testing::PNGBytes(images[0]), testing::PNGBytes(images[1])) << name;
  testing::SaveRender(images[1], name);
  return images[1];
}

class ExplainPanelEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixture_ = new testing::EngineScanFixture;
    const fs::path root = Root();
    Write(root / "pair" / "f", 1 << 20);
    fs::create_directories(root / "mate");
    fs::create_hard_link(root / "pair" / "f", root / "mate" / "f");
    Write(root / "shared" / "big", 1 << 20);
    for (int i = 1; i <= 7; ++i) {
      const fs::path place = root / ("l" + std::to_string(i));
      fs::create_directories(place);
      fs::create_hard_link(root / "shared" / "big", place / "big");
    }
    Write(root / "twins" / "a", 300'000);
    fs::create_hard_link(root / "twins" / "a", root / "twins" / "b");
    Write(root / "lent" / "own", 300'000);
    fs::create_hard_link(root / "lent" / "own", root / "lent" / "own2");
    Write(root / "keeper" / "f", 500'000);
    fs::create_hard_link(root / "keeper" / "f", root / "lent" / "f");
    Write(root / "repo" / "a", 100);
    Git(root / "repo", {"init", "-q"});
    Git(root / "repo", {"add", "a"});
    Git(root / "repo", {"commit", "-qm", "a"});
    Write(root / "repo" / "a", 200);
    Write(root / "repo" / "b", 100);
    Write(root / "plain" / "readme", 100);
    fs::create_directories(root / "busy");
    for (const char* name : kHostileNames) Write(root / name / "f", 100);
    worker_ = new testing::Child;
    proc::SpawnSpec sleeper;
    sleeper.Argv = {"sleep", "600"};
    sleeper.Search = true;
    sleeper.Dir = (root / "busy").string();
    const Result<pid_t> pid = proc::Spawn(sleeper);
    ASSERT_TRUE(pid) << pid.error().message();
    worker_->pid = *pid;

    char shm[] = "/dev/shm/brevane-explain-XXXXXX";
    ASSERT_NE(::mkdtemp(shm), nullptr);
    shm_ = new fs::path(shm);
    fs::create_directories(*shm_ / "empty");

    const kit::Engine::Environment env = kit::engine_env::EnvWith(
        {{"BREVANE_HOME", (fixture_->base / "store").string()},
         {"HOME", fixture_->home.string()}});
    kit::engine_env::RunEngine({"scan", "--json", root.string()}, env);
    kit::engine_env::RunEngine({"scan", "--json", shm_->string()}, env);
  }
  static void TearDownTestSuite() {
    delete worker_;
    std::error_code ec;
    if (shm_) fs::remove_all(*shm_, ec);
    delete shm_;
    delete fixture_;
  }
  static fs::path Root() { return fixture_->base / "root"; }

  // The sheet the model builds for the folder named name under root.
  static model::ExplainSheet Explained(const fs::path& root,
                                       const std::string& name) {
    model::AppModel& m = fixture_->Model(root);
    EXPECT_TRUE(fixture_->RunToEnd(m.load(root.string())));
    EXPECT_TRUE(m.tree()) << m.message().value_or("");
    if (!m.tree()) return {};
    std::string id;
    for (const auto& node : m.tree()->order) {
      if ((*m.tree())[node].rawName == name) id = node;
    }
    EXPECT_FALSE(id.empty()) << name;
    m.explain(id);
    EXPECT_TRUE(testing::EngineScanFixture::WaitFor([&] {
      return m.explainSheet().has_value();
    })) << m.message().value_or("");
    capacity_ = static_cast<double>(m.capacity().value_or(0));
    used_ =
        m.capacity()
            ? capacity_ - static_cast<double>(std::min(
                              m.avail().value_or(*m.capacity()), *m.capacity()))
            : 0;
    if (m.capacity() && !m.avail()) used_ = capacity_;
    return m.explainSheet().value_or(model::ExplainSheet{});
  }
  static std::unique_ptr<ExplainPanel> Panel(const model::ExplainSheet& sheet,
                                             std::function<void()> close) {
    return std::make_unique<ExplainPanel>(sheet, used_, capacity_,
                                          std::move(close), kit::Tokens::dark);
  }
  static std::string Chip(const model::ExplainSheet& sheet,
                          const std::string& name) {
    if (!sheet.facts) return "(no facts)";
    for (const auto& [chip, value] : ExplainPanel::chips(*sheet.facts)) {
      if (chip == name) return value;
    }
    return "(none)";
  }

  static testing::EngineScanFixture* fixture_;
  static testing::Child* worker_;
  static fs::path* shm_;
  static double used_;
  static double capacity_;
};

testing::EngineScanFixture* ExplainPanelEngineTest::fixture_ = nullptr;
testing::Child* ExplainPanelEngineTest::worker_ = nullptr;
fs::path* ExplainPanelEngineTest::shm_ = nullptr;
double ExplainPanelEngineTest::used_ = 0;
double ExplainPanelEngineTest::capacity_ = 0;

TEST_F(ExplainPanelEngineTest, SharingPlacesShapeThePicture) {
  testing::QtWarningsFail strict;
  const model::ExplainSheet pair = Explained(Root(), "pair");
  ASSERT_TRUE(pair.facts);
  EXPECT_EQ(pair.facts->sharedWith.size(), 1u);
  EXPECT_EQ(Panel(pair, {})->sharePicture()->height(), 152);

  const model::ExplainSheet shared = Explained(Root(), "shared");
  ASSERT_TRUE(shared.facts);
  EXPECT_EQ(shared.facts->sharedWith.size(), 5u)
      << "the engine names the five largest";
  std::unique_ptr<ExplainPanel> panel = Panel(shared, [] {});
  EXPECT_EQ(panel->sharePicture()->height(), 344);
  EXPECT_EQ(Chip(shared, "sizes"), "exact");

  SheetRender([&] { return Panel(shared, [] {}); }, "explain-preview-off.png");
  SheetRender(
      [&] {
        std::unique_ptr<ExplainPanel> on = Panel(shared, [] {});
        on->setPreview(true);
        return on;
      },
      "explain-preview-on.png");
}

// The texts the share picture draws for the sheet, in order.
std::vector<std::string> PictureTexts(const model::ExplainSheet& sheet,
                                      bool preview) {
  const kit::Instrument::ExplainInput in = *ExplainPanel::input(sheet);
  const QSize size(600, SharePicture::heightFor(in));
  testing::RecordingDevice device(size);
  {
    QPainter painter(&device);
    SharePicture::paint(painter, QSizeF(size), in, preview, kit::Tokens::dark);
  }
  std::vector<std::string> out;
  for (const auto& text : device.engine().texts) {
    out.push_back(text.text.toStdString());
  }
  return out;
}

// Blocks that two of a folder's own files link to are counted twice by its
// naive size, yet nothing else uses them. The picture, its caption, the
// preview's sentence and the engine's verdict tell one sharing: the blocks
// other places also use, each once.
TEST_F(ExplainPanelEngineTest, ThePictureAndTheCaptionTellTheSameSharing) {
  testing::QtWarningsFail strict;
  const auto size = [](std::uint64_t bytes) {
    return kit::Format::size(bytes);
  };

  // Hard links inside the folder only.
  const model::ExplainSheet twins = Explained(Root(), "twins");
  ASSERT_TRUE(twins.facts);
  EXPECT_TRUE(twins.facts->sharedWith.empty());
  EXPECT_GT(twins.facts->naive, twins.facts->exclusive)
      << "the naive size counts both links";
  EXPECT_NE(twins.verdict.find("none of them is referenced elsewhere"),
            std::string::npos)
      << twins.verdict;
  const std::string own = size(twins.facts->exclusive);
  EXPECT_EQ(PictureTexts(twins, false),
            std::vector<std::string>{"frees \u2248 " + own});
  EXPECT_EQ(kit::Instrument::explainCaption(*ExplainPanel::input(twins), 1),
            "Deleting frees \u2248 " + own + " of " + own +
                ". Nothing else uses its blocks.");

  // Hard links inside and one to a file outside: only that one is shared.
  const model::ExplainSheet lent = Explained(Root(), "lent");
  ASSERT_TRUE(lent.facts);
  ASSERT_EQ(lent.facts->sharedWith.size(), 1u);
  const kit::ExplainFacts::Place& keeper = lent.facts->sharedWith[0];
  EXPECT_EQ(keeper.path, (Root() / "keeper").string());
  const std::string shared = size(keeper.bytes);
  EXPECT_NE(lent.verdict.find(shared + " of those blocks are also referenced "
                                       "elsewhere"),
            std::string::npos)
      << lent.verdict;
  const std::string where = OutsideText(keeper.path).toStdString();
  EXPECT_EQ(
      PictureTexts(lent, false),
      (std::vector<std::string>{
          where + " \u00B7 " + size(lent.totals.at(keeper.path)),
          "frees \u2248 " + size(lent.facts->exclusive), shared + " shared"}));
  EXPECT_EQ(kit::Instrument::explainCaption(*ExplainPanel::input(lent), 1),
            "Deleting frees \u2248 " + size(lent.facts->exclusive) + " of " +
                size(lent.facts->exclusive + keeper.bytes) + ". " + shared +
                " is shared with keeper.");
  std::unique_ptr<ExplainPanel> panel = Panel(lent, {});
  panel->setPreview(true);
  EXPECT_EQ(panel->sharedSentenceText().value_or("").toStdString(),
            "The shared " + shared + " stays, still used by " + where + ".");
  SheetRender([&] { return Panel(lent, [] {}); }, "explain-shares-outside.png");
  SheetRender([&] { return Panel(twins, [] {}); }, "explain-links-inside.png");
}

TEST_F(ExplainPanelEngineTest, ChipsOfRepositoriesFoldersAndProcesses) {
  testing::QtWarningsFail strict;
  const model::ExplainSheet repo = Explained(Root(), "repo");
  const std::string git = Chip(repo, "git");
  EXPECT_NE(git.find("1 changed"), std::string::npos) << git;
  EXPECT_NE(git.find("1 untracked"), std::string::npos) << git;
  SheetRender(
      [&] {
        std::unique_ptr<ExplainPanel> open = Panel(repo, [] {});
        open->setVerdictShown(true);
        return open;
      },
      "explain-verdict-open.png");

  const model::ExplainSheet plain = Explained(Root(), "plain");
  EXPECT_EQ(Chip(plain, "git"), "not a repository root, not checked");
  EXPECT_EQ(Chip(plain, "processes"), "none working inside");

  const model::ExplainSheet busy = Explained(Root(), "busy");
  EXPECT_EQ(Chip(busy, "processes"), "1 working inside");

  // Without facts only the header, the toggle and the verdict show.
  model::ExplainSheet bare = plain;
  bare.facts.reset();
  std::unique_ptr<ExplainPanel> panel = Panel(bare, {});
  EXPECT_EQ(panel->sharePicture(), nullptr);
  EXPECT_EQ(panel->previewButton(), nullptr);
  EXPECT_FALSE(panel->verdictText().isHidden());
  SheetRender([&] { return Panel(bare, {}); }, "explain-without-facts.png");
}

// tmpfs folders hold no blocks: the engine explains an empty one as naive
// 0 and exclusive 0, with no places, and the picture must still draw.
TEST_F(ExplainPanelEngineTest, AnEmptyFolderOnTmpfs) {
  testing::QtWarningsFail strict;
  const model::ExplainSheet empty = Explained(*shm_, "empty");
  ASSERT_TRUE(empty.facts);
  EXPECT_EQ(empty.facts->naive, 0u);
  EXPECT_EQ(empty.facts->exclusive, 0u);
  EXPECT_TRUE(empty.facts->sharedWith.empty());
  std::unique_ptr<ExplainPanel> panel = Panel(empty, {});
  EXPECT_EQ(panel->sharePicture()->height(), 82);
  testing::RecordingDevice device(QSize(600, 82));
  {
    QPainter painter(&device);
    SharePicture::paint(painter, QSizeF(600, 82), *ExplainPanel::input(empty),
                        false, kit::Tokens::dark);
  }
  EXPECT_EQ(device.engine().nonFinite, 0);
  ASSERT_EQ(device.engine().texts.size(), 1u);
  EXPECT_EQ(device.engine().texts[0].text, "frees \u2248 0 B");
  SheetRender([&] { return Panel(empty, {}); }, "explain-empty-tmpfs.png");
}

// The verdict names the folder as the path beside it does: quoted, with no
// raw line feed or escape sequence for the label to show.
TEST_F(ExplainPanelEngineTest, VerdictsQuoteNamesThatDoNotPrint) {
  testing::QtWarningsFail strict;
  const std::pair<const char*, const char*> shown[] = {
      {kHostileNames[0], R"(nl\nname")"},
      {kHostileNames[1], R"(esc\x1b[31m")"},
  };
  for (const auto& [name, quoted] : shown) {
    const model::ExplainSheet sheet = Explained(Root(), name);
    std::unique_ptr<ExplainPanel> panel = Panel(sheet, {});
    const QString verdict = panel->verdictText().text();
    EXPECT_TRUE(verdict.contains(QString("deleting \"") +
                                 OutsideText(Root().string()) + "/" + quoted +
                                 " frees"))
        << verdict.toStdString();
    EXPECT_FALSE(std::ranges::any_of(verdict, [](QChar c) {
      return c.unicode() < 0x20 || c.unicode() == 0x7f;
    })) << verdict.toStdString();
  }
  SheetRender(
      [&] {
        std::unique_ptr<ExplainPanel> open =
            Panel(Explained(Root(), kHostileNames[0]), [] {});
        open->setVerdictShown(true);
        return open;
      },
      "explain-verdict-quoted-name.png");
}

}  // namespace
}  // namespace brevane::ui
