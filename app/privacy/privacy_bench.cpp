// The privacy work of every status reply: decoding a privacy member of 16
// folders (the 14 protected and 2 cloud folders of a full home), and the
// two questions asked of it, whether the decision is due and whether the
// banner shows, over a real defaults file.
#include <benchmark/benchmark.h>

#include "app/client/response.h"
#include "app/privacy/privacy_memory.h"
#include "app/privacy/privacy_reply.h"
#include "app/privacy/protected_folders.h"
#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

Json PrivacyMember() {
  Json folders = Json::array();
  std::uint64_t bytes = 1'000'000;
  for (auto table : {ProtectedFolders::tcc(), ProtectedFolders::cloud()}) {
    const bool cloud = table.data() == ProtectedFolders::cloud().data();
    for (std::string_view entry : table) {
      folders.push_back({{"path", "/home/u/" + std::string(entry)},
                         {"label", "~/" + std::string(entry)},
                         {"kind", cloud ? "cloud" : "protected"},
                         {"state", cloud ? "cloud" : "needs_permission"},
                         {"bytes", bytes *= 3},
                         {"measured_at", "2026-12-13T16:31:53Z"}});
    }
  }
  const Json member = {{"folders", folders},
                       {"needs_permission", 14},
                       {"unmeasured_bytes", 123456789},
                       {"unmeasured_unknown", 0},
                       {"full_disk_access", false},
                       {"full_disk_access_known", true}};
  // As it arrives: numbers read from text.
  return Json::parse(member.dump());
}

void BM_DecodePrivacyMember(benchmark::State& state) {
  const Json member = PrivacyMember();
  for (auto _ : state) {
    PrivacyDoc doc;
    if (Status s = Decode(member, doc); !s) {
      state.SkipWithError(s.error().message().c_str());
    }
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_DecodePrivacyMember)->Unit(benchmark::kMicrosecond);

void BM_UndecidedAndBanner(benchmark::State& state) {
  files::testing::TempDir dir;
  auto defaults = std::make_shared<UserDefaults>(dir.path() + "/d.json");
  PrivacyMemory memory(EnvOf({}), defaults);
  memory.answer("~/Desktop", true, "inode:1");
  memory.snooze("inode:1", 1'700'000'000);
  PrivacyDoc doc;
  if (!Decode(PrivacyMember(), doc)) state.SkipWithError("decode failed");
  if (!memory.undecided(doc, 0, "inode:1")) state.SkipWithError("decided");
  const std::optional<PrivacyDoc> given = doc;
  for (auto _ : state) {
    const bool undecided = memory.undecided(given, 1, "inode:1");
    const bool banner = memory.showBanner(given, "inode:1", 1'800'000'000);
    benchmark::DoNotOptimize(undecided);
    benchmark::DoNotOptimize(banner);
  }
}
BENCHMARK(BM_UndecidedAndBanner)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::kit
