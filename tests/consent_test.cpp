// The engine's consent switch for tests: BREVANE_FAKE_CONSENT=guarded makes
// it keep out of the folders a consent-guarding system protects, as it
// would there; unset or empty it follows this platform, which asks no one.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "run_engine.h"
#include "scan_fixture.h"
#include "serve_client.h"

namespace brevane::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A small home with three protected folders and one plain folder is put before the engine under
// different values of the consent switch. Env carries the switch into every run, whether a single
// command through RunEngine or a serve session through Status. Home and store last for the whole
// test, while each run is a new engine with its own switch, so a test can compare both settings on
// the same files.
class FakeConsent : public ::testing::Test {
 protected:
  // The two files differ in size so that a scan's total tells which were counted: 301,000 bytes
  // for both, 1,000 for src alone. Documents and Pictures stay empty, yet must still be listed as
  // protected.
  void SetUp() override {
    for (const char* d : {"Desktop", "Documents", "Pictures", "src"}) {
      fs::create_directories(home_ + "/" + d);
    }
    WriteFile(home_ + "/Desktop/a", 300'000);
    WriteFile(home_ + "/src/b", 1000);
    fs::create_directories(store_);
  }
  // An entry without a value leaves the variable unset, so settings from the tester's own
  // environment do not reach the engine.
  EnvChanges Env(std::optional<std::string> consent) const {
    return {{"BREVANE_HOME", store_},
            {"HOME", home_},
            {"XDG_DATA_HOME", std::nullopt},
            {"BREVANE_FAKE_CONSENT", consent}};
  }
  json Status(std::optional<std::string> consent) const {
    ServeClient c(BREVANE_BINARY, Env(consent));
    return c.Ask({{"id", 1}, {"op", "status"}});
  }
  // Keeps the engine's order, which the comparison with the expected list then checks too.
  static std::vector<std::string> Labels(const json& status) {
    std::vector<std::string> out;
    for (const json& f : status["privacy"]["folders"])
      out.push_back(f["label"]);
    return out;
  }

  // Declared first because the two paths below are built from it.
  TempDir tmp_;
  std::string home_ = tmp_.path() + "/home";
  std::string store_ = tmp_.path() + "/store";
};

TEST_F(FakeConsent, OnlyGuardedOrEmpty) {
  // The match is exact: a capital letter or a leading space is refused.
  const struct {
    std::optional<std::string> value;
    int status;
  } cases[] = {{std::nullopt, 0}, {"", 0},        {"guarded", 0},
               {"yes", 2},        {"Guarded", 2}, {" guarded", 2}};
  for (const auto& c : cases) {
    // Even `version`, which prints a fixed line, must refuse a bad value.
    for (const char* command : {"version", "status"}) {
      const Outcome r = RunEngine({command}, Env(c.value));
      const std::string what =
          std::string(command) + " with " + c.value.value_or("(unset)");
      if (c.status == 2) {
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.err,
                  "brevane: BREVANE_FAKE_CONSENT must be guarded or empty\n")
            << what;
      } else {
        // For accepted values only the refusal status is ruled out; the command may end with
        // another status of its own.
        EXPECT_NE(r.status, 2) << what << ": " << r.err;
      }
    }
  }
}

TEST_F(FakeConsent, StatusBeforeAndAfterAScan) {
  // The same answers are expected with an empty store and after a saved scan.
  for (bool scanned : {false, true}) {
    if (scanned) {
      const Outcome r = RunEngine({"scan", "--json", home_}, Env({}));
      ASSERT_EQ(r.status, 0) << r.err;
    }
    // Off: access granted and known everywhere, no folder listed.
    const json off = Status(std::nullopt);
    ASSERT_EQ(off["ok"], true) << off.dump();
    EXPECT_EQ(off["full_disk_access"], true);
    EXPECT_EQ(off["full_disk_access_known"], true);
    EXPECT_EQ(off["privacy"]["full_disk_access"], true);
    EXPECT_EQ(off["privacy"]["full_disk_access_known"], true);
    EXPECT_EQ(off["agent_full_disk_access"]["state"], "granted");
    EXPECT_TRUE(off["privacy"]["folders"].empty()) << off["privacy"].dump();

    // On: the protected folders are listed, and nothing the probe could
    // open says whether access is granted.
    const json on = Status("guarded");
    ASSERT_EQ(on["ok"], true) << on.dump();
    EXPECT_EQ(Labels(on), (std::vector<std::string>{"~/Desktop", "~/Documents",
                                                    "~/Pictures"}))
        << on["privacy"].dump();
    EXPECT_EQ(on["privacy"]["full_disk_access_known"], false);
  }
  // The probe opens ~/Library/Mail: access is known from then on.
  fs::create_directories(home_ + "/Library/Mail");
  // Status starts a new engine, so the probe runs again and finds the folder just made.
  const json known = Status("guarded");
  EXPECT_EQ(known["privacy"]["full_disk_access_known"], true)
      << known["privacy"].dump();
}

TEST_F(FakeConsent, ScansKeepOutOfProtectedFolders) {
  const auto bytes = [&](std::optional<std::string> consent) -> std::uint64_t {
    const Outcome r = RunEngine({"scan", "--json", "--no-save", home_},
                                Env(std::move(consent)));
    EXPECT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out, nullptr, false);
    // A missing figure reads as 0, which matches neither expected total.
    return doc["tree"].value("logical", std::uint64_t{0});
  };
  const std::uint64_t all = bytes(std::nullopt);
  const std::uint64_t guarded = bytes("guarded");
  EXPECT_EQ(all, 301'000u);
  EXPECT_EQ(guarded, 1000u) << "the Desktop's file is left out";
}

}  // namespace
}  // namespace brevane::e2e
