#include "scan/folder_set.h"

#include <gtest/gtest.h>

namespace brevane::scan {
namespace {

// Identities are found whatever the order they came in, equal ones kept
// once, and a folder of the same number on another device is another.
TEST(FolderSet, FindsWhatWasInserted) {
  folderSet set;
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains({1, 1}));
  for (const devIno& id : {devIno{2, 7}, devIno{1, 9}, devIno{2, 3},
                           devIno{1, 9}, devIno{0, 100}}) {
    set.insert(id);
  }
  EXPECT_FALSE(set.empty());
  struct probe {
    devIno id;
    bool in;
  };
  for (const probe& p :
       {probe{{2, 7}, true}, probe{{1, 9}, true}, probe{{2, 3}, true},
        probe{{0, 100}, true}, probe{{1, 7}, false}, probe{{2, 9}, false},
        probe{{0, 0}, false}, probe{{3, 100}, false}}) {
    EXPECT_EQ(set.contains(p.id), p.in) << p.id.dev << ":" << p.id.ino;
  }
}

}  // namespace
}  // namespace brevane::scan
