// Where the symbolic links of a bundle lead. A link's text alone does not
// say it: "h/../.." is two levels up from wherever the link h points, so a
// link is followed hop by hop through the bundle's own entries, as the
// kernel would resolve it in the tree they describe, and every hop must
// stay inside the bundle.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "codesig/manifest.h"

namespace brevane::codesig {

// Links followed within one another while resolving a link, at most (as
// the kernel's ELOOP limit); more counts as a loop.
inline constexpr int kMaxLinkHops = 40;

// The index of the first link among entries (sorted by path, as a
// manifest or ReadTree lists them) that leaves the bundle: an absolute
// target, a ".." above the bundle folder at any hop, a folder step through
// a file or through a name the bundle does not hold, a loop, or links
// nested more than kMaxLinkHops deep while it is resolved. None when every
// link stays inside; a link whose last element names nothing is inside (it
// leads nowhere). Each link is resolved once, so time and memory are
// linear in the size of the entries.
std::optional<std::size_t> LinkLeavingBundle(const std::vector<Entry>& entries);

}  // namespace brevane::codesig
