// Whether a text is printable ASCII (0x20 to 0x7E): such a name shows as
// its bytes and goes into ids as it is. Every node of every reply is
// asked, so the bytes are tested eight at a time.
#pragma once

#include <string_view>

namespace brevane::kit {

bool PrintableASCII(std::string_view bytes) noexcept;

}  // namespace brevane::kit
