/*
 * Makes, hashes and frees the buffers behind long texts. Both forms of make end in one block of
 * header, bytes and closing 0, which destroy gives back once release() drops the last holder.
 */
#include "app/tree/shared_text.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <ostream>

#include "app/tree/chunk_room.h"
#include "app/tree/id_index.h"

namespace brevane::kit {

SharedText::Rep* SharedText::make(std::size_t size) {
  static_assert(alignof(Rep) <= chunk_room::kAlign);
  Rep* rep =
      new (chunk_room::cut(chunk_room::textCutter, sizeof(Rep) + size + 1))
          Rep{};
  // Counts the text about to take this buffer, since setRep adds no count.
  rep->refs.store(1, std::memory_order_relaxed);
  rep->size = static_cast<std::uint32_t>(size);
  rep->bytes()[size] = '\0';
  return rep;
}

SharedText::Rep* SharedText::make(std::string_view head,
                                  std::string_view tail) {
  Rep* rep = make(head.size() + tail.size());
  copyShort(rep->bytes(), head.data(), head.size());
  copyShort(rep->bytes() + head.size(), tail.data(), tail.size());
  return rep;
}

void SharedText::destroy(Rep* rep) noexcept {
  // Worked out while the header still lives, and equal to what make cut: 16 bytes of text give
  // sizeof(Rep) + 17.
  const std::size_t size = sizeof(Rep) + rep->size + 1;
  rep->~Rep();
  chunk_room::uncut(rep, size);
}

std::uint64_t SharedText::hash() const noexcept {
  if (!shared()) return hashId(view());
  // Relaxed is enough: threads racing here hash the same unchanging bytes and store the same
  // value.
  std::uint64_t h = rep()->hashValue.load(std::memory_order_relaxed);
  if (h == 0) {
    h = hashId(view());
    rep()->hashValue.store(h, std::memory_order_relaxed);
  }
  return h;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
  return out << text.view();
}

}  // namespace brevane::kit
