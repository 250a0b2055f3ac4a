#include "app/tree/kid_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace brevane::kit {
namespace {

struct Kid {
  bool rest;
  double size;
};

// The order finish has always given: real rows first, then larger first,
// else as they stood, by one sort over the three fields.
std::vector<std::uint32_t> byFields(const std::vector<Kid>& kids) {
  std::vector<std::uint32_t> places(kids.size());
  for (std::uint32_t i = 0; i < places.size(); ++i) places[i] = i;
  auto before = [&](std::uint32_t x, std::uint32_t y) {
    if (kids[x].rest != kids[y].rest) return !kids[x].rest;
    if (kids[x].size != kids[y].size) return kids[x].size > kids[y].size;
    return x < y;
  };
  // A folder in order already is left as it is.
  if (!std::is_sorted(places.begin(), places.end(), before)) {
    std::sort(places.begin(), places.end(), before);
  }
  return places;
}

// A folder's kids put in order: the numbers visited and the kids' ids
// both follow the order by the three fields, whatever the sizes; a
// volume's stay as they were added.
TEST(KidOrderTest, OrdersAsTheThreeFieldsDo) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::vector<Kid>> cases{
      {{false, 1}},
      {{false, 1}, {false, 2}, {false, 3}},
      {{false, 3}, {false, 2}, {false, 1}, {true, 9}},
      {{true, 9}, {false, 1}, {false, 5}},
      {{false, 2}, {false, 2}, {false, 7}, {false, 2}},
      {{false, -0.0}, {false, 0.0}, {false, -0.0}, {false, -1}},
      {{false, -3},
       {false, -1e300},
       {false, 1e-310},
       {false, -kInf},
       {false, kInf},
       {false, 0}},
      {{true, 1}, {false, 2}, {true, 3}, {false, 4}, {true, 3}},
      {{false, 1}, {false, kNaN}, {false, 3}, {true, kNaN}, {false, 2}},
      // In order by the three fields, though not by rank.
      {{false, 1}, {false, kNaN}, {false, 3}},
  };
  std::mt19937 rng(7);
  for (int large = 0; large < 3; ++large) {
    std::vector<Kid> kids;
    for (int i = 0; i < 40 + 30 * large; ++i) {
      kids.push_back({rng() % 7 == 0, static_cast<double>(rng() % 20) - 5});
    }
    cases.push_back(kids);
  }
  // A small folder after large ones: the lists kept from folder to folder
  // hold more than it has.
  cases.push_back(cases[2]);
  KidOrder order;
  for (std::size_t c = 0; c < 2 * cases.size(); ++c) {
    const bool volume = c >= cases.size();
    const std::vector<Kid>& kids = cases[c % cases.size()];
    NodeTable nodes;
    VNode parent("p", "p", std::nullopt, {1});
    if (volume) parent.role = DiskRole::volume;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const std::string id = "k" + std::to_string(i);
      parent.kids.push_back(id);
      VNode kid(id, id, SharedText("p"), {0, kids[i].size});
      kid.rest = kids[i].rest;
      nodes.insert(std::move(kid));
    }
    nodes.insert(std::move(parent));
    order.clear();
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const NodeTable::Number k = *nodes.number("k" + std::to_string(i));
      order.add(kids[i].rest, kids[i].size, k);
    }
    order.put(nodes, *nodes.number("p"), 1);
    std::vector<std::string> want;
    for (std::uint32_t place : byFields(kids)) {
      want.push_back("k" + std::to_string(volume ? want.size() : place));
    }
    std::vector<std::string> visited;
    order.forEachNumber([&](NodeTable::Number k) {
      visited.push_back(std::string(nodes[k].id));
    });
    std::vector<std::string> ids;
    for (const SharedText& id : nodes.find("p")->kids) {
      ids.push_back(std::string(id));
    }
    EXPECT_EQ(visited, want) << "case " << c;
    EXPECT_EQ(ids, want) << "case " << c;
  }
}

}  // namespace
}  // namespace brevane::kit
