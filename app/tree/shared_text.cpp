#include "app/tree/shared_text.h"

#include <cstring>
#include <new>
#include <ostream>

#include "app/tree/id_index.h"

namespace brevane::kit {

SharedText::Rep* SharedText::make(std::string_view head,
                                  std::string_view tail) {
  const std::size_t size = head.size() + tail.size();
  void* room = ::operator new(sizeof(Rep) + size + 1);
  Rep* rep = new (room) Rep{};
  rep->refs.store(1, std::memory_order_relaxed);
  rep->size = static_cast<std::uint32_t>(size);
  if (!head.empty()) std::memcpy(rep->bytes(), head.data(), head.size());
  if (!tail.empty()) {
    std::memcpy(rep->bytes() + head.size(), tail.data(), tail.size());
  }
  rep->bytes()[size] = '\0';
  return rep;
}

void SharedText::destroy(Rep* rep) noexcept {
  rep->~Rep();
  ::operator delete(rep);
}

std::uint64_t SharedText::hash() const noexcept {
  if (!shared()) return hashId(view());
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
