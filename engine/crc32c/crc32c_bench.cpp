/*
 * Times the hardware and table CRC paths over equal buffers of 4 KiB and 1 MiB and reports bytes
 * per second.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "crc32c/crc32c.h"

namespace {

template <std::uint32_t (*F)(std::uint32_t, const void*, std::size_t)>
void BM_Crc32c(benchmark::State& state) {
  std::vector<char> buf(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(0, buf.data(), buf.size()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Without SSE4.2 both rows time the table.
BENCHMARK(BM_Crc32c<brevane::crc32c::ExtendHardware>)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Crc32c<brevane::crc32c::ExtendTable>)->Arg(4096)->Arg(1 << 20);

}  // namespace
