// The small ops about one node: where it is on disk (reveal), which node a
// path is (resolve), and the chain from the root down to it (ancestors).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "serve/server.h"
#include "store/store.h"

namespace brevane::serve {

// The root path with each name appended after a "/" (bytes as stored,
// nothing encoded); trailing "/" of the root are dropped first, and "/"
// stands for an empty result.
std::string revealPath(std::string_view root,
                       const std::vector<std::string>& names);

// The names of the node's ancestors below the root, root first: the path
// of the node relative to its index's root. No chain: "bad handle %q: no
// path to the root", with the handle h as sent.
Result<std::vector<std::string>> NamesBelowRoot(const Server::Target& t,
                                                std::string_view h);

// The newest saved index whose root is the path or one of its ancestors
// (a root "/" covers every absolute path), with the path's non-empty
// components below that root; found is false when none covers it. Only
// the entry's Path and Root are filled. Index files the server holds open
// are known to open and are not opened again to check; what the store
// answered is remembered while its folders stay as they were.
struct Covering {
  bool found = false;
  store::Entry entry;
  std::vector<std::string> components;
};
Result<Covering> covering(Server& s, std::string_view path);

}  // namespace brevane::serve
