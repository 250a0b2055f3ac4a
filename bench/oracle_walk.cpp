// The benchmark's reference walker as a program of its own, to time it
// against du over the same tree (paired, whole process):
//
//   oracle_walk PATH
//
// Prints files, folders, logical and allocated bytes.
#include <cstdio>

#include "fixture/oracle.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: oracle_walk PATH\n");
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
