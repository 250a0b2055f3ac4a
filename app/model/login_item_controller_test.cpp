// The login item in an autostart folder of the test's own. The entry's text
// comes from a stand-in of the desktop entry writer's (the shell's), which
// quotes as it does for what these tests compare: the Exec line.
#include "app/model/login_item_controller.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/testing/test_support.h"
#include "files/temp_dir_for_test.h"
#include "files/temp_file.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using files::testing::TempDir;
using files::testing::WriteText;
using Status = LoginItemController::Status;

// Quoted whole, with " and $ escaped and % doubled; an invalid UTF-8 byte
// is refused.
Result<std::string> Entry(std::string_view exe) {
  std::string quoted = "\"";
  for (char c : exe) {
    // Both sides are char, so the comparison holds whether char is signed or not.
    if (c == '\xff') return Fail("not UTF-8");
    // The name cost $HOME comes out as cost \$HOME, and 100% sure as 100%% sure.
    if (c == '"' || c == '$') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return "[Desktop Entry]\nType=Application\nExec=" + quoted + "\"\n";
}

// Gives each test a folder of its own. Controllers from Make share its one autostart file, so two
// of them with different roots act as two installed copies, and a second one with the same root
// acts as a later launch.
class LoginItemControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::App(); }
  std::unique_ptr<LoginItemController> Make(
      std::optional<std::string> root, bool release = true,
      std::map<std::string, std::string> env = {}) {
    // emplace keeps a key that is already there, so a test's own value wins over these defaults.
    env.emplace("XDG_CONFIG_HOME", config_);
    env.emplace("HOME", dir_.path() + "/home");
    return std::make_unique<LoginItemController>(std::move(root), Entry,
                                                 kit::EnvOf(env), release);
  }
  std::string Root(const std::string& name) const {
    return dir_.path() + "/" + name + "/Brevane.app";
  }
  std::string Read() const { return files::ReadFile(file_).value_or("<none>"); }

  TempDir dir_;
  // Built from dir_, as file_ is from config_, so the three must stay declared in this order.
  std::string config_ = dir_.path() + "/config";
  std::string file_ = config_ + "/autostart/app.brevane.Brevane.desktop";
};

TEST_F(LoginItemControllerTest, TheAutostartFile) {
  EXPECT_EQ(LoginItemController::autostartFile(
                kit::EnvOf({{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}})),
            "/x/autostart/app.brevane.Brevane.desktop");
  // A relative XDG_CONFIG_HOME falls back to the folder under HOME.
  EXPECT_EQ(LoginItemController::autostartFile(
                kit::EnvOf({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}})),
            "/h/.config/autostart/app.brevane.Brevane.desktop");
}

TEST_F(LoginItemControllerTest, OnAndOffForPathsThatNeedQuoting) {
  // One name for each character that needs care in an Exec line: space, quote, dollar and percent.
  for (const std::string name :
       {"with space", "a \"quote\"", "cost $HOME", "100% sure"}) {
    auto login = Make(Root(name));
    EXPECT_EQ(login->status(), Status::notRegistered) << name;
    login->set(true);
    EXPECT_EQ(login->problem(), std::nullopt) << name;
    EXPECT_EQ(login->status(), Status::enabled) << name;
    // Compares the whole file, which also pins the program's path inside the bundle.
    EXPECT_EQ(Read(), *Entry(Root(name) + "/Contents/MacOS/Brevane"));
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
              fs::perms(0644));
    // A new controller has only the file to go by, so this shows the status doesn't rest on what
    // set() remembered.
    EXPECT_EQ(Make(Root(name))->status(), Status::enabled) << "read back";
    login->set(false);
    EXPECT_EQ(login->status(), Status::notRegistered);
    EXPECT_FALSE(fs::exists(file_));
  }
}

TEST_F(LoginItemControllerTest, HiddenDisabledOrAnotherCopysEntryIsNotOurs) {
  auto login = Make(Root("a"));
  login->set(true);
  ASSERT_EQ(login->status(), Status::enabled);
  const std::string ours = Read();
  for (const std::string& extra :
       {std::string("Hidden=true\n"),
        std::string("X-GNOME-Autostart-enabled=false\n")}) {
    // The Exec line still matches here, so only the added key can turn the status off.
    WriteText(file_, ours + extra);
    login->refresh();
    EXPECT_EQ(login->status(), Status::notRegistered) << extra;
  }
  // Another copy's entry: not ours until we write our own over it.
  auto other = Make(Root("b"));
  // Both copies use the same path, so this write replaces the first copy's entry. The first
  // controller notices only at refresh(), since its status is kept from the last read.
  other->set(true);
  login->refresh();
  EXPECT_EQ(login->status(), Status::notRegistered);
  login->set(true);
  EXPECT_EQ(login->status(), Status::enabled);
  other->refresh();
  EXPECT_EQ(other->status(), Status::notRegistered);
}

TEST_F(LoginItemControllerTest, FailuresSayWhyAndWriteNothing) {
  // Without a bundle there is no program to start, and read() answers before it looks at the file.
  EXPECT_EQ(Make(std::nullopt)->status(), Status::notFound);

  // Entry refuses the \xff byte, so change() stops before it makes the folder or the file.
  auto odd = Make(dir_.path() + "/\xff/Brevane.app");
  odd->set(true);
  ASSERT_TRUE(odd->problem());
  EXPECT_EQ(*odd->problem(), "Couldn't change the login item: not UTF-8");
  EXPECT_FALSE(fs::exists(file_));

  // A file where the folder should be (root may write anywhere else).
  fs::create_directories(config_);
  WriteText(config_ + "/autostart", "");
  auto login = Make(Root("a"));
  login->set(true);
  ASSERT_TRUE(login->problem());
  // Only the start is compared, as the rest holds the system's own error text.
  EXPECT_TRUE(login->problem()->starts_with("Couldn't change the login item: "))
      << *login->problem();
  EXPECT_EQ(login->status(), Status::notRegistered);
  fs::remove(config_ + "/autostart");
  // The same controller succeeds once the blocking file is gone, and set() drops the old problem
  // first.
  login->set(true);
  EXPECT_EQ(login->problem(), std::nullopt) << "a change that works clears it";
}

TEST_F(LoginItemControllerTest, ReleasesRegisterOnceTestRunsNever) {
  kit::UserDefaults defaults(dir_.path() + "/defaults.json");
  // Two ways to be barred from registering: a build that is no release, and a release run under a
  // test scope.
  auto dev = Make(Root("a"), false);
  EXPECT_FALSE(dev->editable());
  dev->firstLaunch(defaults);
  dev->set(true);
  auto scoped = Make(Root("a"), true, {{"BREVANE_TEST_SCOPE", "t"}});
  scoped->firstLaunch(defaults);
  EXPECT_FALSE(fs::exists(file_));
  // Unset rather than false: the barred launches returned before they touched the defaults.
  EXPECT_EQ(defaults.boolean(LoginItemController::kRegisteredKey),
            std::nullopt);

  auto release = Make(Root("a"));
  release->firstLaunch(defaults);
  EXPECT_EQ(release->status(), Status::enabled);
  EXPECT_EQ(defaults.boolean(LoginItemController::kRegisteredKey), true);
  release->set(false);
  // A new controller over the same defaults plays the second launch. The entry is gone by now, so
  // only the mark keeps it from being written again.
  Make(Root("a"))->firstLaunch(defaults);
  EXPECT_FALSE(fs::exists(file_)) << "a later launch registers nothing";

  // A first registration that fails is marked all the same.
  kit::UserDefaults fresh(dir_.path() + "/fresh.json");
  // The mark is set before the attempt, so the refused path doesn't undo it.
  Make(dir_.path() + "/\xff/Brevane.app")->firstLaunch(fresh);
  EXPECT_EQ(fresh.boolean(LoginItemController::kRegisteredKey), true);
}

TEST_F(LoginItemControllerTest, APreviewTouchesNothing) {
  auto login = Make(Root("a"), false);
  login->preview = Status::requiresApproval;
  // Editable although this is no release, because the preview alone decides it.
  EXPECT_TRUE(login->editable());
  EXPECT_EQ(login->status(), Status::requiresApproval);
  login->set(true);
  EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
}  // namespace brevane::model
