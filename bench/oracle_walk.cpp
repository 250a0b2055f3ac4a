// The benchmark's reference walker as a program of its own, to time it
// against du over the same tree (paired, whole process):
//
//   oracle_walk PATH
//   oracle_walk --generate DIR   (the benchmark's tree, into DIR on a file
//                                 system that shares blocks)
//
// Prints files, folders, logical and allocated bytes.
#include <cstdio>
#include <cstring>

#include "fixture/generators.h"
#include "fixture/oracle.h"

namespace {

int Generate(const std::string& d) {
  using namespace brevane::fixture;
  using brevane::Result;
  const Result<Generated> made[] = {
      Flat(d + "/flat", 1'000'000), Deep(d + "/deep", 2'000),
      Hardlinks(d + "/hard", 2'000, 5), Clones(d + "/clone", 2'000, 5)};
  for (const auto& m : made) {
    if (!m) {
      std::fprintf(stderr, "oracle_walk: %s\n", m.error().message().c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
    return Generate(argv[2]);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: oracle_walk [--generate] PATH\n");
    return 2;
  }
  auto counts = brevane::fixture::Oracle(argv[1]);
  if (!counts) {
    std::fprintf(stderr, "oracle_walk: %s\n", counts.error().message().c_str());
    return 1;
  }
  std::printf("files %llu dirs %llu logical %llu alloc %llu\n",
              static_cast<unsigned long long>(counts->Files),
              static_cast<unsigned long long>(counts->Dirs),
              static_cast<unsigned long long>(counts->Logical),
              static_cast<unsigned long long>(counts->Alloc));
  return 0;
}
