// Where the protected folders are, by path text alone: every comparison is
// an exact byte comparison of lexically cleaned paths, with no case folding
// and no look at the disk (except MediaIn, which lists allowed folders).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevane::protect {

// Every kTCC, then every kVault, then every kCloud folder joined to home
// (63 paths); nothing for an empty home.
std::vector<std::string> Dirs(std::string_view home);

// The cleaned path is one of the kTCC folders joined to home.
bool IsTCC(std::string_view home, std::string_view path);

// The protected folder that holds a path.
struct FolderMatch {
  std::string folder;  // empty when no protected folder holds the path
  bool cloud = false;
};

// kTCC folders first, then kVault (cloud false), then kCloud (cloud true):
// the first one the path is inside. An empty home finds nothing.
FolderMatch Folder(std::string_view home, std::string_view path);

// Both cleaned: the path equals dir or begins with dir followed by "/";
// every absolute path is within "/". Documents2 is not within Documents.
bool Within(std::string_view path, std::string_view dir);

// The part of path below dir ("." when equal); requires Within(path, dir).
std::string RelativeTo(std::string_view path, std::string_view dir);

// The root is inside a protected folder, or one of Dirs is inside the root.
bool Touches(std::string_view home, std::string_view root);

// The path lies in a media library: its first two components below home
// match one of the kMedia patterns.
bool InMedia(std::string_view home, std::string_view path);

// The existing media libraries inside the allowed folders: for each kMedia
// pattern in order whose parent folder (Pictures, Music or Movies) is
// allowed, its matches on disk (sorted, errors ignored).
std::vector<std::string> MediaIn(std::string_view home,
                                 const std::vector<std::string>& allow);

// Shell-pattern match of one path component: "*" matches any run of
// characters; everything else matches itself.
bool MatchComponent(std::string_view pattern, std::string_view name);

}  // namespace brevane::protect
