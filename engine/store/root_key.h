// The root key names everything the store keeps per scanned root: its index
// directories, its lock file, its scratch directories and, elsewhere, its
// growth summaries and scan histories.
#pragma once

#include <string>
#include <string_view>

namespace brevane::store {

// The first 8 bytes of the SHA-256 of the root's bytes, as 16 lower-case
// hexadecimal digits. The root must already be canonical: the key is of
// exactly the string given.
std::string RootKey(std::string_view canonical_root);

}  // namespace brevane::store
