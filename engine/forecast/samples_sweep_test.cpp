// Every truncation and every byte flip of both history files: the reader
// returns an error or records that the file holds, never more, never a
// crash, and the appender either refuses or leaves a readable file.
#include <gtest/gtest.h>

#include "forecast/forecast_test_util.h"
#include "forecast/samples.h"

namespace brevane::forecast {
namespace {

using testing::Slurp;
using testing::Spit;
using testing::TempDir;

std::string Build(const TempDir& d, std::string_view name) {
  for (int i = 0; i < 6; ++i) {
    Record r = name == kSamplesFile
                   ? ToRecord(Sample{1'765'000'000 + 300 * i, 1u << 30,
                                     1u << 29, 1u << 28, 1000u + i})
                   : ToRecord(LedgerSample{1'765'000'000 + 3600 * i, 1u << 30,
                                           kUnknown, 2, 1u << 20});
    EXPECT_TRUE(appendRecord(d.path(), name, r));
  }
  return Slurp(d.path() + "/" + std::string(name));
}

std::size_t ReadCount(const std::string& dir, std::string_view name, bool* ok) {
  if (name == kSamplesFile) {
    auto s = ReadSamples(dir, 0);
    *ok = s.has_value();
    return s ? s->size() : 0;
  }
  auto l = ReadLedger(dir, 0);
  *ok = l.has_value();
  return l ? l->size() : 0;
}

void Sweep(std::string_view name) {
  TempDir d;
  const std::string good = Build(d, name);
  const std::string path = d.path() + "/" + std::string(name);
  for (std::size_t len = 0; len < good.size(); ++len) {
    Spit(path, good.substr(0, len));
    bool ok = false;
    const std::size_t n = ReadCount(d.path(), name, &ok);
    EXPECT_EQ(ok, len >= 8) << len;
    if (ok) {
      EXPECT_EQ(n, (len - 8) / 40) << len;
    }
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (int bit : {0, 7}) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ (1 << bit));
      Spit(path, bad);
      bool ok = false;
      const std::size_t n = ReadCount(d.path(), name, &ok);
      if (i < 8) {
        EXPECT_FALSE(ok) << i;
      } else {
        EXPECT_TRUE(ok) << i;
        EXPECT_LE(n, 6u) << i;
        EXPECT_GE(n, 5u) << i;  // one record at most is lost to a flip
      }
      // The next append works on every file whose header survived (tried
      // at a sample of places: each append syncs).
      if (bit != 7 || (i >= 8 && i % 7 != 0)) continue;
      auto a = appendRecord(d.path(), name,
                            ToRecord(Sample{1'765'100'000, 1, 1, 1, 1}));
      EXPECT_EQ(a.has_value(), i >= 8) << i;
    }
  }
}

TEST(SamplesSweepTest, Samples) { Sweep(kSamplesFile); }
TEST(SamplesSweepTest, Ledger) { Sweep(kLedgerFile); }

}  // namespace
}  // namespace brevane::forecast
