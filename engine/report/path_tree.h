// The paths of the top split's entries, kept as a tree of names: each
// entry names its parent and its own last component, so a chain of
// folders thousands deep costs one node per level rather than one full
// path string per level. Paths compare as their byte strings would,
// from the place where they part, which jump pointers find in
// logarithmic time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevane::report {

class PathTree {
 public:
  // A root: its whole path as given (a trailing slash stays).
  int Root(std::string_view path);
  // The entry name below parent; the name must outlive the tree.
  int Child(int parent, std::string_view name);

  // The full path: the root's, then "/" and each name in turn, with the
  // slashes before each "/" dropped (a root of "/" gives "/name").
  std::string Path(int node) const;
  // Negative, zero or positive as Path(a) compares to Path(b) bytewise.
  int Compare(int a, int b) const;

 private:
  struct Node {
    int parent = -1;  // -1 for a root
    int jump = 0;     // an ancestor (itself for a root)
    int depth = 0;
    // A name on the way is empty or ends in a slash, so that joining
    // drops bytes and the path is compared whole.
    bool odd = false;
    std::string_view name;
  };
  // The ancestor of node at depth (at most its own).
  int Up(int node, int depth) const;
  int CompareSlow(int a, int b) const;

  std::vector<Node> nodes_;
};

}  // namespace brevane::report
