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

}  // namespace brevane::serve
