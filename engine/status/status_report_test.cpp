/*
 * Checks the parts of the status document one by one and then the whole report, on a temporary
 * store filled with hand-made indexes, carried lists and volume caches. Times are offsets from
 * kT0, and where a test needs fixed disk figures or a fixed clock it sets an environment variable
 * for its own scope, so the expected ages and sizes are exact. Tests that open the indexes
 * themselves pass them to the functions under test and close them at the end; the last two call
 * statusReport, which opens and closes its own. The two text tests use no store.
 */
#include "status/status_report.h"

#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>

#include "agent/consent.h"
#include "agent/volume_cache.h"
#include "bridge/file_system.h"
#include "bvx/types.h"
#include "carry/carried.h"
#include "carry/known.h"
#include "cli/time.h"
#include "covering/data_roots.h"
#include "covering/test_store.h"
#include "files/temp_dir_for_test.h"
#include "status/carried_report.h"
#include "status/serve_status.h"
#include "status/status_parts.h"
#include "status/status_report.h"
#include "status/text_fit.h"
#include "status/wumps_doc.h"

namespace brevane::status {
namespace {

using covering::testing::kSecond;
using covering::testing::kT0;
using covering::testing::ScopedEnv;
using covering::testing::StoreFixture;
using Folder = carry::testing::Folder;
using json = nlohmann::json;

constexpr std::uint64_t kReportMiB = 1 << 20;

cli::Time At(std::int64_t ns) {
  return cli::Time(std::chrono::nanoseconds(ns));
}

// The three sizes differ, so a mix-up between them shows: a size of 200 gives 200 attributed, 400
// naive and 100 exclusive. The time is nanoseconds since the epoch.
carry::Entry Carried(std::string path, bool top, std::uint64_t size,
                     std::int64_t at_ns, std::string reason = "kept") {
  carry::Entry e;
  e.Path = std::move(path);
  e.Top = top;
  e.Attributed = size;
  e.Naive = size * 2;
  e.Exclusive = size / 2;
  e.MeasuredAt = At(at_ns);
  e.Reason = std::move(reason);
  return e;
}

// Local times print in UTC for the length of a test.
class UTC {
 public:
  // env_ is set by its member initializer before this body runs, so tzset already reads TZ as UTC.
  UTC() { ::tzset(); }
  // The old TZ must be back before tzset reads it. Left to the member's own destructor, the reset
  // would come after this body and the C library would stay on UTC.
  ~UTC() {
    env_.reset();
    ::tzset();
  }

 private:
  std::optional<ScopedEnv> env_{std::in_place, "TZ", "UTC"};
};

class StatusTest : public StoreFixture {
 protected:
  // Held by the fixture, so local times are in UTC in each StatusTest.
  UTC utc_;
  // Writes the table of known folders into the store, the second source of carried entries besides
  // the list written next to an index. The directory has to exist before the file is written.
  void WriteKnownTable(const std::vector<carry::Entry>& entries) {
    std::filesystem::create_directories(home_ + "/known");
    files::testing::WriteText(carry::KnownFile(home_),
                              carry::EncodeEntries(entries));
  }
  std::vector<std::string> Paths(const std::vector<carry::Entry>& entries) {
    std::vector<std::string> out;
    for (const carry::Entry& e : entries) out.push_back(e.Path);
    return out;
  }
};

// Two lists are merged and then filtered by what the indexes measured. Documents drops out because
// a nested index read it, Library/Caches because the outer one did, and /elsewhere lies under no
// saved root. Desktop is in both lists: the 50 bytes measured 2 seconds before kT0 win over the 40
// from 9 seconds before, and Desktop/x, known only from the older measurement, goes too. Movies
// was left out by the scan, so both of its entries stay.
TEST_F(StatusTest, CarriedSizesStandOnlyWhileNoIndexReadTheirFolder) {
  const std::string outer =
      Save(user_, kT0,
           {{"", kReportMiB},
            {"Documents", 0, bvx::kFlagExcluded},
            {"Desktop", 0, bvx::kFlagExcluded},
            {"Movies", 0, bvx::kFlagInaccessible | bvx::kFlagExcluded},
            {"Library/Caches", 5 * kReportMiB}});
  // A nested root scanned with permission measures what the outer one left.
  Save(user_ + "/Documents", kT0 + kSecond, {{"", 3 * kReportMiB}});
  ASSERT_TRUE(carry::Write(
      outer,
      {Carried(user_ + "/Desktop", true, 50, kT0 - 2 * kSecond),
       Carried(user_ + "/Documents", true, 100, kT0 - 5 * kSecond),
       Carried(user_ + "/Documents/big", false, 90, kT0 - 5 * kSecond)}));
  WriteKnownTable({Carried(user_ + "/Desktop", true, 40, kT0 - 9 * kSecond),
                   Carried(user_ + "/Desktop/x", false, 30, kT0 - 9 * kSecond),
                   Carried(user_ + "/Movies", true, 70, kT0 - kSecond),
                   Carried(user_ + "/Movies/sub", false, 60, kT0 - kSecond),
                   Carried(user_ + "/Library/Caches", true, 10, kT0 - kSecond),
                   Carried("/elsewhere", true, 10, kT0 - kSecond)});

  auto ix = covering::openIndexes(indexDir());
  ASSERT_TRUE(ix) << ix.error().message();
  ASSERT_EQ(ix->MergedRoots.size(), 2u);
  const std::vector<carry::Entry> got =
      status::carriedEntriesIn(*ix, home_, user_);
  // The newest measurement comes first: Movies is from 1 second before kT0, Desktop from 2 seconds
  // before.
  EXPECT_EQ(Paths(got),
            (std::vector<std::string>{user_ + "/Movies", user_ + "/Movies/sub",
                                      user_ + "/Desktop"}));
  // Both entries were written with the reason "kept"; the inaccessible flag on Movies in the outer
  // index replaces it.
  EXPECT_EQ(got[0].Reason, "couldn't be read when scanned");
  EXPECT_EQ(got[1].Reason, "couldn't be read when scanned");
  EXPECT_EQ(got[2].Reason, "kept");
  EXPECT_EQ(got[2].Attributed, 50u);

  // Without a store directory only the lists beside the indexes count.
  EXPECT_EQ(Paths(status::carriedEntriesIn(*ix, std::nullopt, user_)),
            (std::vector<std::string>{user_ + "/Desktop"}));
  ix->Close();
}

TEST_F(StatusTest,
       CarriedListsEachFolderOnceWithWhatTheSameScanMeasuredInside) {
  ::unsetenv("XDG_DATA_HOME");
  const std::string gc = user_ + "/.local/share";
  const std::string orb = gc + "/docker";
  // Both exist, so that no index covering them makes them not indexed.
  std::filesystem::create_directories(orb);
  std::filesystem::create_directories(gc + "/pnpm/store");
  const std::string containers = user_ + "/Library/Containers";
  // The entries run from newest to oldest, and the first one for a path counts. Desktop's older
  // entry is the larger (999 against 100), so a choice by size instead of time would fail below.
  const std::vector<carry::Entry> entries{
      Carried(user_ + "/Desktop", true, 100, kT0 + 3 * kSecond),
      Carried(gc, true, 300, kT0 + 2 * kSecond, "needs Full Disk Access"),
      Carried(orb, false, 200, kT0 + 2 * kSecond),
      Carried(containers, true, 10, kT0 + kSecond),
      Carried(user_ + "/Desktop", true, 999, kT0),
      Carried(orb, false, 150, kT0),
  };
  // With no roots and an empty volume cache, the document still lists all 11 named locations.
  json named = status::namedWumpsDocFor({}, user_, {});
  ASSERT_EQ(named.size(), 11u);
  const cli::Time now = At(kT0 + 10 * kSecond);
  const json carried = status::carriedDoc(entries, named, now);
  // Six entries become three folders: the second Desktop and the second Docker entry are older
  // duplicates, and the first Docker entry moves into "includes" of the folder around it. The rest
  // are ordered by size: 300, 100, 10.
  ASSERT_EQ(carried.size(), 3u);
  EXPECT_EQ(carried[0]["path"], gc);
  EXPECT_EQ(
      carried[0]["includes"],
      json::parse(R"x([{"label": "Docker data (rootless)", "path": ")x" + orb +
                  R"(", "attributed": 200, "attributed_h": "200 B"}])"));
  // The folder was measured at kT0 + 2 s and now is kT0 + 10 s, hence 8.
  EXPECT_EQ(carried[0]["stale_from_age_s"], 8);
  EXPECT_EQ(carried[1]["path"], user_ + "/Desktop");
  EXPECT_EQ(carried[1]["attributed"], 100);  // the newer measurement
  EXPECT_EQ(carried[2]["includes"], json::array());

  EXPECT_TRUE(status::carriedCovers(carried, orb));
  // The name only begins like the carried Desktop folder. Covering goes by whole path components,
  // not by a plain text prefix.
  EXPECT_FALSE(status::carriedCovers(carried, user_ + "/Desktopper"));
  // Rootless Docker's data lies in a carried folder.
  const json labels = status::notIndexedIn(named, carried);
  EXPECT_EQ(std::ranges::count(labels, json("Docker data (rootless)")), 0);

  // Changes `named` in place, so it comes after the checks that need the unmarked list.
  status::markCarried(named, entries, now);
  for (const json& w : named) {
    if (w["name"] == "docker_rootless") {
      EXPECT_EQ(w["state"], "carried");
      // The size is from the 200-byte entry at kT0 + 2 s, not from the older one with 150.
      EXPECT_EQ(w["attributed"], 200);
      EXPECT_EQ(w["stale_from_age_s"], 8);
      // The size comes from a carried entry, so there is no index root to name.
      EXPECT_FALSE(w.contains("index_root"));
    } else if (w["name"] == "pnpm_store_xdg") {
      // Only an entry for the exact path marks a location.
      EXPECT_EQ(w["state"], "not_indexed");
    }
  }
}

// Of the four flagged folders, the three marked excluded count as skipped; Movies is only
// inaccessible and is not listed. The same call is made before and after consent is simulated, so
// the guard alone turns null into a hint.
TEST_F(StatusTest, FullDiskAccessHintNamesTheSkippedFolders) {
  Save(user_, kT0,
       {{"", kReportMiB},
        {"Library/Containers", 0, bvx::kFlagExcluded},
        {"Desktop", 0, bvx::kFlagExcluded},
        {"Library/Group Containers", 0, bvx::kFlagExcluded},
        {"Movies", 0, bvx::kFlagInaccessible}});
  auto ix = covering::openIndexes(indexDir());
  ASSERT_TRUE(ix);
  const json unknown = {{"state", "unknown"}, {"checked_at", nullptr}};
  // Linux guards no folder: nothing is skipped for want of access.
  EXPECT_TRUE(
      status::fdaHintFor(*ix, user_, unknown, user_ + "/store/bin/brevane")
          .is_null());
  // Takes effect for the rest of the test, so the last check still runs on a system that guards
  // folders.
  agent::GuardedConsentForTest guarded;
  const json hint =
      status::fdaHintFor(*ix, user_, unknown, user_ + "/store/bin/brevane");
  // The order is not the one in which the folders were saved above, and the first of them is the
  // example in the text.
  EXPECT_EQ(hint["skipped"],
            json({user_ + "/Library/Group Containers",
                  user_ + "/Library/Containers", user_ + "/Desktop"}));
  EXPECT_EQ(hint["text"],
            "Full Disk Access: background scans skip 3 protected folders "
            "(such as ~/Library/Group Containers). To include them, open "
            "\"x-apple.systempreferences:com.apple.preference.security?"
            "Privacy_AllFiles\", click +, press Cmd-Shift-G and add "
            "~/store/bin/brevane.");
  // Once access is granted there is nothing to ask for, so the hint is null although the index
  // still has the three skipped folders.
  EXPECT_TRUE(
      status::fdaHintFor(*ix, user_, {{"state", "granted"}}, "").is_null());
  ix->Close();
}

// Five folders of 5 down to 1 MiB go in and four lines come out; the 1 MiB folder f4 is the one
// left out.
TEST_F(StatusTest, CarriedTextPrintsFourFoldersQuotedAndShortened) {
  std::vector<carry::Entry> entries;
  for (int i = 0; i < 5; ++i) {
    entries.push_back(Carried(user_ + "/f" + std::to_string(i), true,
                              (5 - i) * kReportMiB, kT0,
                              "needs Full Disk Access: scans leave it out"));
  }
  // The byte 0xff is not valid UTF-8. Such a path is printed in quotes with the byte escaped, and
  // keeps its full home directory where the others are shortened to "~".
  entries[1].Path = user_ + "/bad\xff";
  // Now is 7200 seconds after the measurement, which prints as "2.0 h ago".
  const json carried =
      status::carriedDoc(entries, json::array(), At(kT0 + 7200 * kSecond));
  const std::string text =
      status::carriedText(carried, {{"state", "granted"}}, user_);
  EXPECT_EQ(
      text,
      "Carried forward (last measured sizes, not fresh; their space is "
      "still in the unaccounted figure):\n"
      "     5.0 MiB  ~/f0: measured 14 Nov 22:13 (2.0 h ago); needs Full "
      "Disk Access: scans leave it out.\n"
      "     4.0 MiB  \"" +
          user_ +
          "/bad\\xff\": measured 14 Nov 22:13 (2.0 h ago); "
          "needs Full Disk Access: scans leave it out.\n"
          "     3.0 MiB  ~/f2: measured 14 Nov 22:13 (2.0 h ago); needs Full "
          "Disk Access: scans leave it out.\n"
          "     2.0 MiB  ~/f3: measured 14 Nov 22:13 (2.0 h ago); needs Full "
          "Disk Access: scans leave it out.\n"
          "The agent has Full Disk Access now, so its next scan of each "
          "root measures them again.\n");
  // Text that can't be read as a time comes back unchanged.
  EXPECT_EQ(status::measuredOn("not a time"), "not a time");
}

TEST_F(StatusTest, VolumeFactsShowTheirFreshness) {
  const cli::Time now = At(kT0);
  // Makes a decoded cache whose facts all carry the same age; a negative age puts them ahead of
  // now. Without `uuid` the cache doesn't say which volume is the Data volume. The closing brace
  // is added last because that key is optional.
  auto cache_at = [&](std::int64_t age_s, bool uuid) {
    const std::string at =
        cli::FormatRFC3339(now - std::chrono::seconds(age_s));
    std::string text = R"({"apfs": {"source": "diskutil", "at": ")" + at +
                       R"(", "value": [{"UUID": "C", "Capacity": 9, "Free": 1,
        "Volumes": [{"UUID": "D", "Name": "Data", "Roles": ["Data"],
                     "CapacityInUse": 2048},
                    {"UUID": "S", "Name": "System", "Roles": ["System"],
                     "CapacityInUse": 1024}]}]},
       "swap_used": {"source": "sysctl", "at": ")" +
                       at + R"(", "value": 4096})";
    if (uuid) text += R"(, "data_uuid": {"value": "D", "at": ")" + at + "\"}";
    return agent::DecodeVolume(text + "}");
  };
  // The three numbers are capacity, used and available bytes.
  ScopedEnv fake("BREVANE_FAKE_DATA_VOLUME", "100,50,40");

  // Exactly two hours (7200 s) still counts as fresh; one second more, tested next, is stale.
  auto fresh = status::volumeDoc(cache_at(7200, true), now);
  ASSERT_TRUE(fresh);
  EXPECT_EQ((*fresh)["used"], 50);
  // The value belongs to the volume whose UUID is the cached data_uuid, "D". The other one,
  // System, goes to other_volumes.
  EXPECT_EQ((*fresh)["capacity_in_use"]["value"], 2048);
  EXPECT_EQ((*fresh)["capacity_in_use"]["value_h"], "2.0 KiB");
  EXPECT_EQ((*fresh)["capacity_in_use"]["stale"], false);
  EXPECT_EQ((*fresh)["other_volumes"]["value"][0]["name"], "System");
  EXPECT_EQ((*fresh)["swap_used"]["value_h"], "4.0 KiB");
  EXPECT_FALSE(fresh->contains("cache_error"));

  auto stale = status::volumeDoc(cache_at(7201, true), now);
  ASSERT_TRUE(stale);
  // A stale fact loses its value but keeps its source and time, and gains a hint. kT0 is 22:13:20,
  // so 7201 seconds earlier is 20:13:19.
  EXPECT_EQ((*stale)["swap_used"],
            json::parse(R"({"source": "sysctl", "value": null, "stale": true,
                "hint": "run: brevane agent tick",
                "at": "2023-11-14T20:13:19Z", "at_age_s": 7201})"));

  // Dated ahead of now (measured while the clock was ahead): stale, with
  // the negative age shown as it is.
  auto ahead = status::volumeDoc(cache_at(-60, true), now);
  ASSERT_TRUE(ahead);
  EXPECT_EQ((*ahead)["swap_used"]["stale"], true);
  EXPECT_TRUE((*ahead)["swap_used"]["value"].is_null());
  EXPECT_EQ((*ahead)["swap_used"]["at_age_s"], -60);
  EXPECT_EQ((*ahead)["capacity_in_use"]["stale"], true);

  // With no UUID the Data volume can't be told from the others, so its size is null and the list
  // of others is empty. The facts are only 60 seconds old, so they are not stale: null and stale
  // are separate answers.
  auto no_uuid = status::volumeDoc(cache_at(60, false), now);
  ASSERT_TRUE(no_uuid);
  EXPECT_TRUE((*no_uuid)["capacity_in_use"]["value"].is_null());
  EXPECT_EQ((*no_uuid)["capacity_in_use"]["stale"], false);
  EXPECT_EQ((*no_uuid)["other_volumes"]["value"], json::array());

  // No cache at all: every fact is stale, without a time.
  auto none =
      status::volumeDoc({{}, Error("open volume.json: no such file")}, now);
  ASSERT_TRUE(none);
  EXPECT_EQ((*none)["snapshots"],
            json::parse(R"({"source": "", "value": null, "stale": true,
                            "hint": "run: brevane agent tick"})"));
  EXPECT_TRUE(none->contains("cache_error"));
  EXPECT_TRUE((*none)["purgeable"].is_null());
}

// One bad value of each kind: more used plus available than capacity (50 + 60 over 100), too few
// fields, more used than capacity, too many fields, letters, a trailing space and a negative
// number. Each is refused as a whole with exit status 2.
TEST_F(StatusTest, FakeDataVolumeIsCheckedWhole) {
  for (const char* bad : {"100,50,60", "100,50", "100,150,10", "1,2,3,4",
                          "a,b,c", "100,50,40 ", "-1,0,0"}) {
    ScopedEnv fake("BREVANE_FAKE_DATA_VOLUME", bad);
    auto v = status::dataVolumeStatfs("/");
    ASSERT_FALSE(v) << bad;
    EXPECT_EQ(v.error().exit_code(), 2);
    EXPECT_TRUE(v.error().Is(status::ErrFakeDataVolume()));
  }
  // Used and available add up to 90 of 100; the two need not fill the capacity.
  ScopedEnv fake("BREVANE_FAKE_DATA_VOLUME", "100,50,40");
  auto v = status::dataVolumeStatfs("/");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Avail, 40u);
  // Dashes are dropped and letters lowered, so two spellings of a UUID compare equal.
  EXPECT_EQ(covering::uuidHex("9E8F7A6B-2222-4D3C"), "9e8f7a6b22224d3c");
}

TEST(StatusTextTest, AgesHistoryAndFirstLine) {
  // Half a minute rounds up: 29 s gives 0 minutes, 30 s gives 1 and 90 s gives 2. Hours don't turn
  // into days, so 26 hours stay "26h0m0s".
  const std::pair<std::int64_t, const char*> ages[] = {{29, "0s"},
                                                       {30, "1m0s"},
                                                       {90, "2m0s"},
                                                       {2700, "45m0s"},
                                                       {3900, "1h5m0s"},
                                                       {3 * 3600, "3h0m0s"},
                                                       {26 * 3600, "26h0m0s"}};
  for (const auto& [secs, want] : ages)
    EXPECT_EQ(status::indexAge(secs), want) << secs;

  UTC utc;
  json doc = {{"history_stops", 128},
              {"history_bytes_h", "74.1 MiB"},
              {"history_budget_h", "953.7 MiB"},
              {"history_oldest", "2026-10-09T08:00:00Z"}};
  EXPECT_EQ(
      status::historyLine(doc),
      "History: 74.1 MiB of 953.7 MiB \u00b7 128 stops back to Fri 9 Oct");
  // With no oldest stop, both the count and the date are dropped, even though history_stops is
  // still 128.
  doc["history_oldest"] = nullptr;
  EXPECT_EQ(status::historyLine(doc), "History: 74.1 MiB of 953.7 MiB");
  EXPECT_EQ(status::historyLine(json::object()), "");

  const json volume = {{"path", "/"},
                       {"used_h", "1 B"},
                       {"capacity_h", "2 B"},
                       {"avail_h", "3 B"}};
  // The line names the type of the file system that holds the path.
  auto root_fs = bridge::FileSystemOf("/");
  ASSERT_TRUE(root_fs);
  // Every document has a null index, so the text ends after the "No index" line and only the first
  // line varies. An eta of "now" prints FULL even when "filling" is false, 92.4 percent prints as
  // 92, zero samples is told apart from not filling, and a null coverage drops its clause. A
  // missing hint leaves the line empty after the colon.
  const std::pair<json, std::string> lines[] = {
      {{{"index", nullptr}, {"hint", "run: x"}},
       "Disk size unknown\nNo index: run: x\n"},
      {{{"index", nullptr},
        {"volume", volume},
        {"forecast", {{"eta_full_h", "now"}, {"filling", false}}},
        {"ledger", {{"coverage_pct", 92.4}}}},
       "Disk (" + root_fs->type +
           ", statfs): 1 B used of 2 B, 3 B available; FULL; "
           "indexes explain 92% of Data in use\nNo index: \n"},
      {{{"index", nullptr}, {"forecast", {{"samples", 0}}}},
       "Disk size unknown; fill forecast: no samples yet\nNo index: \n"},
      {{{"index", nullptr},
        {"forecast",
         {{"samples", 9},
          {"primary_window", "7d"},
          {"filling", true},
          {"eta_full_h", "3 days"},
          {"eta_reserve_h", "2 days"},
          {"confidence", "high"}}}},
       "Disk size unknown; full in ~3 days, reserve reached in ~2 days (high "
       "confidence)\nNo index: \n"},
      {{{"index", nullptr},
        {"forecast", {{"samples", 9}, {"primary_window", "7d"}}},
        {"ledger", {{"coverage_pct", nullptr}}}},
       "Disk size unknown; not filling\nNo index: \n"},
  };
  for (const auto& [d, want] : lines)
    EXPECT_EQ(status::statusText(d, {}, ""), want);
}

TEST(StatusTextTest, LongFieldsAreShortenedWithoutSplittingCharacters) {
  const std::string long_name = "/" + std::string(60, 'a') + "\u00e9\u00e9" +
                                std::string(10, 'b') + "\u6f22\u6f22" +
                                std::string(60, 'c');
  // A limit of 64 leaves 63 columns beside the ellipsis: 32 from the front, slash included, and 31
  // from the end.
  const std::string fit = status::fitColumns(long_name, 64);
  EXPECT_EQ(fit, "/" + std::string(31, 'a') + "\u2026" + std::string(31, 'c'));
  // Twelve bytes, six characters: cut between characters, never inside.
  EXPECT_EQ(status::fitColumns("\u00e9\u00e8\u00ea\u00eb\u00e0\u00e2", 5),
            "\u00e9\u00e8\u2026\u00e0\u00e2");
  // Three columns fit a limit of three, so nothing is cut.
  EXPECT_EQ(status::fitColumns("\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u00e9");
  // Each invalid byte counts as one column: six columns in four leaves two in front, the ellipsis
  // and one at the end.
  EXPECT_EQ(status::fitColumns("ab\xff\xff\xffz", 4), "ab\u2026z");

  // The label takes 9 columns and an item with its comma 21, which makes 30. A second item would
  // pass 40, so each gets its own line, indented by the width of the label.
  const std::string wrapped = status::wrapItems(
      "Indexes: ",
      {std::string(20, 'a'), std::string(20, 'b'), std::string(20, 'c')}, 40);
  EXPECT_EQ(wrapped, "Indexes: " + std::string(20, 'a') + ",\n         " +
                         std::string(20, 'b') + ",\n         " +
                         std::string(20, 'c') + "\n");
}

// The missing index is reported through `after`, not as a failed result, so the document can be
// checked in full. The volume figures come from the faked disk, while the empty store has no
// volume cache and so gives cache_error.
TEST_F(StatusTest, EmptyStoreGivesTheWholeDocumentThenNoIndex) {
  ScopedEnv fake("BREVANE_FAKE_DATA_VOLUME", "100,50,40");
  auto report = status::statusReport("24h", {});
  ASSERT_TRUE(report) << report.error().message();
  const json& doc = report->doc;
  ASSERT_TRUE(report->after);
  EXPECT_EQ(report->after->exit_code(), 3);
  EXPECT_EQ(report->after->message(), "no index (run: brevane scan ~/Code)");
  EXPECT_EQ(doc["schema"], "brevane.status/1");
  EXPECT_TRUE(doc["index"].is_null());
  EXPECT_TRUE(doc["growth"].is_null());
  EXPECT_EQ(doc["hint"], "run: brevane scan ~/Code");
  EXPECT_TRUE(doc["ledger"]["attributed"].is_null());
  EXPECT_TRUE(doc["ledger"].contains("brevane_index_h"));
  EXPECT_EQ(doc["known_wumps"]["named"].size(), 11u);
  EXPECT_EQ(doc["known_wumps"]["patterns"], json::object());
  EXPECT_EQ(doc["volume"]["used"], 50);
  EXPECT_TRUE(doc["volume"].contains("cache_error"));
  // These two keys are absent, not null: the early return comes before they are set.
  EXPECT_FALSE(doc.contains("scans"));
  EXPECT_FALSE(doc.contains("top"));
  const std::string text =
      status::statusText(doc, report->top, report->growth_line);
  EXPECT_NE(text.find("\nNo index: run: brevane scan ~/Code\nKnown wumps:\n"),
            std::string::npos)
      << text;

  // The served document marks the same empty store with empty arrays, where the report has a null
  // index and no scans.
  auto served = status::serveStatus(home_);
  ASSERT_TRUE(served) << served.error().message();
  EXPECT_EQ((*served)["indexes"], json::array());
  EXPECT_EQ((*served)["scans"], json::array());
  EXPECT_EQ((*served)["avail"], 40);
  EXPECT_EQ((*served)["capacity_h"], "100 B");
  EXPECT_TRUE((*served)["culprits"].contains("7d"));
  EXPECT_TRUE(served->contains("privacy"));
}

// Saves two outer indexes, two hours and ten seconds old, and a three-hour-old one nested in the
// first. With a limit of one hour the first outer index sets exit status 4, yet the whole document
// is still there to check.
TEST_F(StatusTest, MaxAgeLooksAtOuterIndexesOnly) {
  ScopedEnv now("BREVANE_FAKE_NOW", "2023-11-14T22:13:20Z");  // kT0
  const std::int64_t hour = 3600 * kSecond;
  Save(user_, kT0 - 2 * hour,
       {{"", kReportMiB},
        {"Code", 40 * kReportMiB},
        {"Code/node_modules", 3 * kReportMiB}});
  Save("/opt/data", kT0 - 10 * kSecond,
       {{"", 2 * kReportMiB}, {"x", 8 * kReportMiB}});
  Save(user_ + "/Code", kT0 - 3 * hour, {{"", 40 * kReportMiB}});

  auto old_outer = status::statusReport("24h", std::chrono::hours(1));
  ASSERT_TRUE(old_outer) << old_outer.error().message();
  ASSERT_TRUE(old_outer->after);
  EXPECT_EQ(old_outer->after->exit_code(), 4);
  const json& doc = old_outer->doc;
  EXPECT_EQ(doc["index"]["roots"].size(), 2u);
  EXPECT_EQ(doc["index"]["inner_roots"].size(), 1u);
  // One element for each saved root, the nested one included.
  EXPECT_EQ(doc["scans"].size(), 3u);
  EXPECT_EQ(doc["carried"], json::array());
  ASSERT_FALSE(doc["top"].empty());
  for (const json& e : doc["top"]) {
    EXPECT_TRUE(e["index_root"] == user_ || e["index_root"] == "/opt/data");
    EXPECT_GE(e["attributed"].get<std::uint64_t>(), kReportMiB);
  }
  // The first root holds 1 + 40 + 3 = 44 MiB and /opt/data 2 + 8 = 10 MiB. The nested index
  // measures Code again, and its 40 MiB are not added a second time.
  EXPECT_EQ(doc["ledger"]["attributed"], 54 * kReportMiB);
  EXPECT_EQ(doc["ledger"]["roots"], json({"/opt/data", user_}));

  // The older outer index is two hours old, within this limit.
  auto fine = status::statusReport("24h", std::chrono::hours(3));
  ASSERT_TRUE(fine);
  EXPECT_FALSE(fine->after);

  const std::string text =
      status::statusText(fine->doc, fine->top, fine->growth_line);
  // Ten seconds round down to "0s".
  EXPECT_NE(text.find("Indexes: /opt/data (0s old), " + user_ + " (2h0m0s old"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Largest (attributed / exclusive):\n  "),
            std::string::npos)
      << text;

  // The base is checked before the store is looked at, so this fails outright with no document.
  // Zero days is refused like any other base that isn't positive.
  auto bad = status::statusReport("0d", {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().exit_code(), 2);
  EXPECT_EQ(bad.error().message(),
            "bad base \"0d\" (1h, 24h, 7d or a duration)");
}

}  // namespace
}  // namespace brevane::status
