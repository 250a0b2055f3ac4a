// Saves a synthetic index of COUNT folders (fanout 10, as the serve
// benchmarks use) for ROOT into the store at STORE_HOME, as a scan would
// save it, so that whole-process runs (`brevane serve --stdio`, `du`) can
// be timed and compared on an index of any size:
//
//   build/bench/synthetic_store STORE_HOME ROOT [COUNT]
//
// ROOT must exist (its canonical path is the index's root).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "serve/test_index.h"
#include "store/canonical.h"
#include "store/store.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: synthetic_store STORE_HOME ROOT [COUNT]\n");
    return 2;
  }
  const std::uint32_t count =
      argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10))
               : 1'000'000;
  auto root = brevane::store::Canonical(argv[2]);
  if (!root) {
    std::fprintf(stderr, "%s\n", root.error().message().c_str());
    return 1;
  }
  brevane::store::Store st{std::string(argv[1]) + "/index"};
  const std::int64_t created = 1'700'000'000'000'000'000;
  auto path = st.NewPath(
      *root, brevane::store::Time(std::chrono::nanoseconds(created)), {});
  if (!path) {
    std::fprintf(stderr, "%s\n", path.error().message().c_str());
    return 1;
  }
  if (auto w = brevane::serve::testing::WriteSynthetic(*path, *root, created,
                                                       count, 10);
      !w) {
    std::fprintf(stderr, "%s\n", w.error().message().c_str());
    return 1;
  }
  std::printf("%s\n", path->c_str());
  return 0;
}
