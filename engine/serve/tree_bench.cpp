// Speed of tree replies on a synthetic index of 1,000,000 folders: a reply
// that fills the 20,000-object budget, and the default view of the root,
// each decoded, built and encoded into its reply line as the server does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "serve/request.h"
#include "serve/server.h"
#include "serve/test_index.h"
#include "store/store.h"

namespace brevane::serve {
namespace {

constexpr std::uint32_t kFolders = 1'000'000;

struct Fixture {
  Fixture() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(base && *base ? base : "/tmp") + "/serve-bench-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir = std::filesystem::canonical(tmpl).string();
    root = dir + "/data";
    std::filesystem::create_directories(root);
    store::Store st{dir + "/store/index"};
    auto path = st.NewPath(root, store::Time(std::chrono::seconds(1)), {});
    if (!path ||
        !testing::WriteSynthetic(*path, root, 1'000'000'000, kFolders, 10)) {
      std::abort();
    }
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
  std::string dir, root;
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void Run(benchmark::State& state, const std::string& line) {
  Fixture& f = Shared();
  std::size_t bytes = 0;
  Server server(store::Store{f.dir + "/store/index"}, [&](std::string_view l) {
    bytes = l.size();
    return Status{};
  });
  auto req = DecodeRequest(line);
  if (!req) std::abort();
  // The first request opens the index; the app's later ones find it open.
  if (!server.emit(server.respond(*req))) std::abort();
  for (auto _ : state) {
    auto r = DecodeRequest(line);
    if (!server.emit(server.respond(*r))) std::abort();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void BM_TreeFullBudget(benchmark::State& state) {
  Run(state, R"({"id":1,"op":"tree","root":")" + Shared().root +
                 R"(","rings":64,"min_fraction":0})");
}
BENCHMARK(BM_TreeFullBudget)->Unit(benchmark::kMillisecond);

void BM_TreeDefaultView(benchmark::State& state) {
  Run(state, R"({"id":1,"op":"tree","root":")" + Shared().root + R"("})");
}
BENCHMARK(BM_TreeDefaultView)->Unit(benchmark::kMillisecond);

void BM_TreeDeepFolder(benchmark::State& state) {
  // Folder 111 (0x6f) is three levels down, with 1,111 folders in all.
  Run(state, R"({"id":1,"op":"tree","root":")" + Shared().root +
                 R"(","path":"f1/fb/f6f","rings":64,"min_fraction":0})");
}
BENCHMARK(BM_TreeDeepFolder)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::serve
