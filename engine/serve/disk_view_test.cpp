/*
 * Tests the disk op from request to text. The fixture saves small indexes and, where a test wants
 * them, volume facts and past summaries; Disk then sends a request through the decoder and the
 * server, and the checks read the JSON reply and often its text form. Most cases come down to
 * whether the rows add up to the capacity. Two tests at the end need no server and cover the
 * sorting of nodes and the display of names, and the last one uses the machine's real file system.
 */
#include <filesystem>
#include <fstream>

#include "bridge/file_system.h"
#include "cli/names.h"
#include "cli/time.h"
#include "covering/test_store.h"
#include "forecast/samples.h"
#include "growth/store.h"
#include "growth/summary.h"
#include "growth/summary_writer.h"
#include "ledger/diskutil.h"
#include "ledger/local_volumes.h"
#include "ledger/volume.h"
#include "serve/disk_node.h"
#include "serve/disk_op.h"
#include "serve/disk_text.h"
#include "serve/server.h"
#include "serve/stops.h"
#include "status/serve_status.h"
#include "tick/volume.h"

namespace brevane::serve {
namespace {

using json = nlohmann::json;
using covering::testing::kSecond;

// A decimal gigabyte, the unit of the literals in Facts as well, so 300 * kG is exactly its free
// space of 300000000000.
constexpr std::uint64_t kG = 1'000'000'000;

// Facts of a container (2 TB unless given) with 300 GB free: the Data volume, a
// system volume and one more.
std::string Facts(std::uint64_t data_in_use,
                  std::uint64_t capacity = 2000 * kG) {
  // One minute after kT0, when most tests create their indexes, so the facts are the newer of the
  // two.
  const std::string at = cli::FormatRFC3339(cli::Time(
      std::chrono::nanoseconds(covering::testing::kT0 + 60 * kSecond)));
  std::string text = R"({"apfs": {"source": "diskutil", "at": ")" + at +
                     R"(", "value": [{"UUID": "C", "Capacity": )" +
                     std::to_string(capacity) + R"(,
      "Free": 300000000000, "Volumes": [
      {"UUID": "D", "Name": "Macintosh HD - Data", "Roles": ["Data"],
       "CapacityInUse": )" +
                     std::to_string(data_in_use) + R"(},
      {"UUID": "S", "Name": "Macintosh HD", "Roles": ["System"],
       "CapacityInUse": 12000000000},
      {"UUID": "B", "Name": "Backup", "Roles": [],
       "CapacityInUse": 5000000000}]}]},
      "snapshots": {"source": "tmutil", "at": ")" +
                     at + R"(", "value": {"count": 2, "names": []}})";
  return text + R"(, "data_uuid": {"value": "D", "at": ")" + at + "\"}}";
}

class DiskViewTest : public covering::testing::StoreFixture {
 protected:
  serve::Server server_{store::Store{indexDir()},
                        [](std::string_view) { return Status{}; }};

  void SetUp() override { std::filesystem::create_directories(home_); }
  // Must run before Disk for the reply to have a capacity; a test that leaves it out gets the
  // partial view.
  void WriteFacts(const std::string& text) {
    std::ofstream(home_ + "/volume.json") << text;
  }
  // An outer root /Users/jorvin that could not read its Code folder, and
  // /Users/jorvin/Code scanned on its own.
  void SaveNestedRoots(std::int64_t created) {
    // The outer root comes to 100 + 500 = 600 GB. Its Code entry is excluded and counts 0, so the
    // 100 GB of the nested root are not counted twice and both together hold 700 GB.
    Save("/Users/jorvin", created,
         {{"", 100 * kG},
          {"Library", 500 * kG},
          {"Code", 0, bvx::kFlagExcluded}});
    Save("/Users/jorvin/Code", created, {{"", 100 * kG}});
  }
  void Summary(const std::string& root, std::int64_t created,
               std::uint64_t alloc) {
    // A summary with a single record, the root itself, is enough to give the root a past size at
    // the time created.
    growth::Summary s;
    s.Root = root;
    s.Created = cli::Time(std::chrono::nanoseconds(created));
    s.Records = {{1, 2, alloc, 0, root, false}};
    Status w = growth::Write(growth::pathFor(home_, root, s.Created), s);
    ASSERT_TRUE(w) << w.error().message();
  }
  Result<json> Disk(json request) {
    request["op"] = "disk";
    // The request goes through text and DecodeRequest, so limits and types are checked as for a
    // request from outside.
    auto req = serve::DecodeRequest(request.dump());
    EXPECT_TRUE(req) << req.error().message();
    return server_.handle(*req);
  }
  static std::uint64_t Alloc(const json& row) {
    return row["alloc"].get<std::uint64_t>();
  }
  static std::vector<std::string> Names(const json& rows) {
    std::vector<std::string> out;
    for (const json& r : rows) out.push_back(nameText(r["name"]));
    return out;
  }
};

TEST_F(DiskViewTest, RowsSumToTheContainerWithNestedRootsUnderTheirJoiner) {
  SaveNestedRoots(covering::testing::kT0);
  // Chosen to fill the container exactly: 1683 for Data, 12 for the system, 5 for Backup and 300
  // free make 2000 GB.
  const std::uint64_t data = 1683 * kG;
  WriteFacts(Facts(data));
  auto r = Disk({{"rings", 1}});
  ASSERT_TRUE(r) << r.error().message();
  const json& top = (*r)["node"];
  EXPECT_EQ((*r)["volume"], "D");
  EXPECT_EQ((*r)["capacity"], 2000 * kG);
  EXPECT_EQ(top["volume_name"], "Macintosh HD");
  EXPECT_EQ(Alloc(top), 2000 * kG);
  std::uint64_t sum = 0;
  // Only the top rows are added; a joiner's size already holds its children, so going deeper would
  // count them twice.
  for (const json& row : top["children"]) sum += Alloc(row);
  EXPECT_EQ(sum, 2000 * kG);
  // The order is part of the check: the indexed tree first, free space last and the unaccounted
  // space just before it. Later tests find those two rows by counting from the end.
  EXPECT_EQ(
      Names(top["children"]),
      (std::vector<std::string>{"Users", "Linux & system", "Backup",
                                "Brevane's index", "Unaccounted", "Free"}));
  EXPECT_EQ(Alloc(top["children"][1]), 12 * kG);
  EXPECT_EQ(Alloc(top["children"][5]), 300 * kG);

  // /Users holds the outer root, then the nested one named relative to it;
  // rings 1 lists roots without their children.
  const json& users = top["children"][0];
  EXPECT_EQ(users["kind"], "joiner");
  EXPECT_EQ(Alloc(users), 700 * kG);
  ASSERT_EQ(users["children"].size(), 2u);
  EXPECT_EQ(users["children"][0]["path"], "/Users/jorvin");
  EXPECT_FALSE(users["children"][0].contains("children"));
  const json& code = users["children"][1];
  EXPECT_EQ(code["name"], "Code");
  // The nested root is a sibling of its outer root in the tree, and inside is what records that it
  // lies within it.
  EXPECT_EQ(code["inside"], "/Users/jorvin");
  EXPECT_EQ(Alloc(code), 100 * kG);
  EXPECT_TRUE(code["index"].contains("stale_after_s"));

  const json& unaccounted = top["children"][4];
  // The raw figure is signed and the row's size is not; they agree as long as the roots and the
  // store's files fit in what the Data volume uses, here 1683 GB against some 700.
  EXPECT_EQ((*r)["unaccounted_raw"].get<std::int64_t>(),
            static_cast<std::int64_t>(Alloc(unaccounted)));
  EXPECT_EQ(unaccounted["includes"]["snapshots"], 2);
  EXPECT_FALSE(r->contains("hint"));

  const std::string text = diskText(*r);
  EXPECT_TRUE(text.starts_with("/: Macintosh HD, ")) << text;
  // Two spaces part the size column from the name and each depth adds two more, so /Users/ has two
  // in front and jorvin/ has four.
  EXPECT_NE(text.find("  /Users/\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    jorvin/ (stale)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    Code/ (stale)\n"), std::string::npos) << text;
}

TEST_F(DiskViewTest, OvercountedUnaccountedBytesShowAsAFlag) {
  SaveNestedRoots(covering::testing::kT0);
  // The Data volume uses 5 GB less than the roots hold, and the rows come
  // to more than the capacity.
  WriteFacts(Facts(695 * kG, 1000 * kG));
  auto r = Disk({{"rings", 0}});
  ASSERT_TRUE(r) << r.error().message();
  const json& rows = (*r)["node"]["children"];
  // Free is the last row, so the unaccounted one is second to last whatever the number of rows
  // before it.
  const json& unaccounted = rows[rows.size() - 2];
  EXPECT_EQ(Alloc(unaccounted), 0u);
  EXPECT_EQ(unaccounted["flags"], json::array({"overcounted"}));
  const std::int64_t raw = (*r)["unaccounted_raw"].get<std::int64_t>();
  // 695 GB in use less 700 GB in the roots is -5 GB, and the store's own files push it strictly
  // below that. The row itself stops at 0, so the shortfall shows only in the flag, the raw figure
  // and overcount.
  EXPECT_LT(raw, -5 * static_cast<std::int64_t>(kG));
  EXPECT_EQ((*r)["overcount"].get<std::uint64_t>(),
            static_cast<std::uint64_t>(-raw));
  std::uint64_t sum = 0;
  for (const json& row : rows) sum += Alloc(row);
  // The rows are 700 + 12 + 5 + 0 + 300 = 1017 GB plus the store's files. The top node takes this
  // sum, so that children never exceed their parent, while capacity keeps the 1000 GB of the
  // container.
  EXPECT_GT(sum, 1000 * kG);
  EXPECT_EQ((*r)["capacity"], 1000 * kG);
  EXPECT_EQ(Alloc((*r)["node"]), sum);
  EXPECT_NE(diskText(*r).find("  Unaccounted (overcounted)\n"),
            std::string::npos);
}

TEST_F(DiskViewTest, WithoutVolumeFactsTheViewIsPartial) {
  SaveNestedRoots(covering::testing::kT0);
  auto r = Disk({});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE((*r)["capacity"].is_null());
  EXPECT_TRUE((*r)["at"].is_null());
  EXPECT_TRUE((*r)["unaccounted_raw"].is_null());
  EXPECT_EQ((*r)["node"]["flags"], json::array({"partial"}));
  EXPECT_EQ((*r)["hint"], "run: brevane agent tick");
  // Just the rows that the store alone can supply remain; system, other volumes, unaccounted and
  // free all need the volume facts.
  EXPECT_EQ(Names((*r)["node"]["children"]),
            (std::vector<std::string>{"Users", "Brevane's index"}));
  const std::string text = diskText(*r);
  // Without volume facts the volume is named by its label or mount point.
  auto fs = bridge::FileSystemOf(ledger::DataVolumePath());
  ASSERT_TRUE(fs);
  EXPECT_TRUE(text.starts_with("/: " + bridge::VolumeNameOf(*fs) + "\n"))
      << text;
  EXPECT_TRUE(text.ends_with("\nrun: brevane agent tick\n")) << text;
}

TEST_F(DiskViewTest, RequestErrors) {
  SaveNestedRoots(covering::testing::kT0);
  // Each value lies just outside its range or well past it: rings ends at 64 and starts at 0,
  // min_fraction ends at 1. One message serves all three.
  for (const json& bad : {json{{"rings", 65}}, json{{"rings", -1}},
                          json{{"min_fraction", 1.5}}}) {
    auto r = Disk(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "rings must be 0..64 and min_fraction 0..1");
  }
  // These fields pick a single root, node or index, while the disk view spans all roots, so each
  // is refused by itself and not ignored.
  for (const char* key : {"root", "h", "index", "base_index"}) {
    auto r = Disk({{key, "/x"}});
    ASSERT_FALSE(r) << key;
    EXPECT_EQ(r.error().message(),
              "disk: no root, h, index or base_index (each root has its own; "
              "base previous works)");
  }
  auto r = Disk({{"at", "yesterday"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "bad at \"yesterday\" (RFC 3339, a stop's at)");
}

TEST_F(DiskViewTest, AtAStopShowsPastTreesAndKeepsNestedRoots) {
  // The stop is one hour before the indexes were created, so they are too new for it and past
  // sizes must come from summaries.
  const std::int64_t then = covering::testing::kT0 - 3600 * kSecond;
  SaveNestedRoots(covering::testing::kT0);
  // The outer root had no history at the stop; its nested root had.
  Summary("/Users/jorvin", covering::testing::kT0, 600 * kG);
  Summary("/Users/jorvin/Code", then, 80 * kG);
  WriteFacts(Facts(1683 * kG));
  // The sample lies 60 seconds after the stop, not on it, so the test also covers picking a nearby
  // record. It puts free space at 250 GB, unlike the 300 GB in the facts.
  Status st = forecast::appendRecord(
      home_, forecast::kSamplesFile,
      forecast::ToRecord(forecast::Sample{then / kSecond + 60, 2000 * kG,
                                          250 * kG, 250 * kG, 0}));
  ASSERT_TRUE(st) << st.error().message();

  auto r = Disk(
      {{"at", serve::stopTime(cli::Time(std::chrono::nanoseconds(then)))}});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(r->contains("history")) << r->dump();
  const json& rows = (*r)["node"]["children"];
  const json& users = rows[0];
  // The outer root is left out for want of a summary that old, yet the nested one stays under
  // /Users, with its name still relative to the outer root and its past 80 GB.
  ASSERT_EQ(users["children"].size(), 1u) << rows.dump();
  EXPECT_EQ(users["children"][0]["name"], "Code");
  EXPECT_EQ(Alloc(users["children"][0]), 80 * kG);
  const json& free = rows[rows.size() - 1];
  EXPECT_EQ(Alloc(free), 250 * kG);
  // Free space comes from a recorded sample and is exact, while the system row is marked
  // approximate at a stop.
  EXPECT_FALSE(free.contains("approx"));
  EXPECT_EQ(rows[1]["approx"], true);  // the system row at a stop
  std::uint64_t sum = 0;
  for (const json& row : rows) sum += Alloc(row);
  // The total still has to reach the capacity with the past sizes in place, so the unaccounted row
  // takes up the difference.
  EXPECT_EQ(sum, 2000 * kG);

  // A time at or after every index shows the present.
  auto live = Disk({{"at", serve::stopTime(cli::Time(std::chrono::nanoseconds(
                               covering::testing::kT0 + kSecond)))}});
  ASSERT_TRUE(live) << live.error().message();
  EXPECT_FALSE(live->contains("history"));
  EXPECT_EQ(Alloc((*live)["node"]["children"][0]), 700 * kG);
}

TEST_F(DiskViewTest, NeverScannedListsConfiguredRootsNoIndexCovers) {
  std::filesystem::create_directories(user_ + "/Pictures");
  std::filesystem::create_directories(user_ + "/Code/app");
  std::ofstream(home_ + "/config.json")
      << R"({"roots": [")" << user_ << R"(/Pictures", ")" << user_
      << R"(/Code/app"]})";
  // An index of Code also covers Code/app below it, so of the two configured roots only Pictures
  // is left to report.
  Save(user_ + "/Code", covering::testing::kT0, {{"", kG}});
  auto r = Disk({});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(
      (*r)["never_scanned"],
      json::array({{{"path", user_ + "/Pictures"}, {"label", "~/Pictures"}}}));
}

TEST(DiskNodeTest, SortingKeepsOrderOfEqualsAndNestedRootsAfterTheirOuter) {
  auto root = [](std::string path, std::uint64_t alloc, std::string after) {
    serve::DiskNode n;
    n.w = json{{"kind", "root"}, {"name", path}, {"alloc", alloc}};
    n.path = std::move(path);
    n.after = std::move(after);
    return n;
  };
  // Sizes fall from 7 for /b to 5 for /a and /c, which keep their order of insertion. /b/nested
  // follows /b despite its larger 9, and /gone/nested, whose outer root is absent, is placed by
  // its own size of 1.
  serve::DiskNode top;
  top.kids.push_back(root("/a", 5, ""));
  top.kids.push_back(root("/b/nested", 9, "/b"));
  top.kids.push_back(root("/c", 5, ""));
  top.kids.push_back(root("/b", 7, ""));
  top.kids.push_back(root("/gone/nested", 1, "/gone"));
  std::vector<std::string> order;
  for (const serve::DiskNode* k : top.sorted()) order.push_back(k->path);
  EXPECT_EQ(order, (std::vector<std::string>{"/b", "/b/nested", "/a", "/c",
                                             "/gone/nested"}));
  EXPECT_EQ(top.alloc(), 27u);

  // Neither the path itself nor the top folder / counts as an ancestor, so a folder directly under
  // / has none.
  EXPECT_EQ(serve::diskAncestors("/Users/jorvin/Code"),
            (std::vector<std::string>{"/Users", "/Users/jorvin"}));
  EXPECT_TRUE(serve::diskAncestors("/Users").empty());
  EXPECT_TRUE(serve::diskAncestors("/").empty());
}

TEST(DiskTextTest, NameTextDecodesNamesThatAreNotText) {
  EXPECT_EQ(nameText("plain"), "plain");
  // The first value decodes to the byte 0xff, which is not valid UTF-8 and so cannot travel as
  // JSON text. The second is not base64 and comes back as the JSON it arrived in.
  EXPECT_EQ(nameText(json{{"b64", "/w=="}}), cli::displayName("\xff"));
  EXPECT_EQ(nameText(json{{"b64", "%%"}}), R"({"b64":"%%"})");
  EXPECT_EQ(nameText(42), "42");
}

// The Linux layer of the ledger on this machine's real file system: the
// rows of the view sum to the file system's capacity.
TEST_F(DiskViewTest, RealFileSystemRowsSumToItsCapacity) {
  // The facts come from the real probes here, so the sizes are unknown beforehand and only the
  // sums can be checked. A machine whose test folder has no suitable volume skips the test.
  tick::Probes probes = tick::SystemProbes(dir_.path());
  auto containers = probes.containers();
  auto uuid = probes.data_uuid();
  if (!containers || containers->empty() || !uuid || uuid->empty()) {
    GTEST_SKIP() << "no block-device file system holds the test folder";
  }
  auto refreshed = tick::RefreshVolume(home_, cli::RealNow(), probes);
  ASSERT_TRUE(refreshed) << refreshed.error().message();
  Save(dir_.path() + "/data", covering::testing::kT0, {{"", 4096}});
  auto r = Disk({});
  ASSERT_TRUE(r) << r.error().message();
  // A hint means the view lacks usable volume facts, and without them there is no capacity to
  // compare with.
  if (r->contains("hint"))
    GTEST_SKIP() << "the test folder's volume: " << *uuid;
  const json& top = (*r)["node"];
  std::uint64_t sum = 0;
  for (const json& row : top["children"]) sum += Alloc(row);
  EXPECT_EQ(sum, (*r)["capacity"].get<std::uint64_t>()) << r->dump();
  EXPECT_EQ(Alloc(top), sum);
}

}  // namespace
}  // namespace brevane::serve
