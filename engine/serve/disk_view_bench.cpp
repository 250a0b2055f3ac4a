// `du /` end to end but for the printing: a server of its own over a store
// of four roots holding 1,000,000 folders in all, the disk op with the
// volume facts, and the text; once with rings 1 (du / as typed) and once
// with the app's 4 rings.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixture/synthetic_store.h"
#include "serve/disk_op.h"
#include "serve/disk_text.h"
#include "serve/server.h"

namespace brevane::serve {
namespace {

namespace synthetic = fixture::synthetic;

constexpr char kStats[] =
    R"({"scan":{"Dirs":250000,"Files":4000000,"Errors":3,"Elapsed":9e9}})";

constexpr char kFacts[] = R"({
  "apfs": {"source": "diskutil", "at": "2026-05-28T20:20:00Z",
    "value": [{"UUID": "C", "Capacity": 2000000000000, "Free": 300000000000,
      "Volumes": [{"UUID": "D", "Name": "Data", "Roles": ["Data"],
                   "CapacityInUse": 1688000000000},
                  {"UUID": "S", "Name": "System", "Roles": ["System"],
                   "CapacityInUse": 12000000000}]}]},
  "data_uuid": {"source": "diskutil", "at": "2026-05-28T20:20:00Z",
                "value": "D"}})";

struct Fixture {
  std::string home;
  Fixture() {
    home = synthetic::ScratchHome("disk-bench");
    for (int r = 0; r < 4; ++r) {
      synthetic::SaveRoot(home, "/bench/root" + std::to_string(r), r, kStats);
    }
    std::ofstream(home + "/volume.json") << kFacts;
    ::setenv("BREVANE_HOME", home.c_str(), 1);
    ::setenv("BREVANE_FAKE_NOW", "2026-05-28T20:26:40Z", 1);
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
};

void BM_DiskView(benchmark::State& state) {
  static Fixture fx;
  for (auto _ : state) {
    auto server =
        serve::Server::newServer([](std::string_view) { return Status{}; });
    if (!server) {
      state.SkipWithError(server.error().message().c_str());
      return;
    }
    serve::Request req;
    req.op = "disk";
    req.rings = state.range(0);
    auto reply = (*server)->handle(req);
    if (!reply) {
      state.SkipWithError(reply.error().message().c_str());
      return;
    }
    std::string text = diskText(*reply);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DiskView)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::serve
