#include "app/records/rare_box.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace brevane::kit {
namespace {

TEST(RareBoxTest, CopiesAreIndependentValues) {
  RareBox<std::string> empty;
  EXPECT_EQ(*empty, "");
  RareBox<std::string> box;
  box.edit() = "/p";
  RareBox<std::string> copy = box;
  copy.edit() += "q";
  EXPECT_EQ(*box, "/p");
  EXPECT_EQ(*copy, "/pq");
  box = copy;
  box = box;  // self-assignment keeps the value
  EXPECT_EQ(*box, "/pq");
  copy = empty;
  EXPECT_EQ(*copy, "");
  RareBox<std::string> moved = std::move(box);
  EXPECT_EQ(*moved, "/pq");
  // The shared empty value never takes a write made through another box.
  EXPECT_EQ(*empty, "");
}

TEST(RareBoxTest, AnAbsentValueEqualsADefaultOne) {
  RareBox<std::optional<double>> none;
  RareBox<std::optional<double>> written;
  written.edit() = 5;
  EXPECT_NE(none, written);
  written.edit().reset();
  EXPECT_EQ(none, written);
}

}  // namespace
}  // namespace brevane::kit
