// A list of node numbers whose room is left unset when it grows by
// resize(n): the lists of kids and orders that finish and the check take
// are sized and then written number by number, and zeroing them first was
// a pass over tens of kilobytes for nothing on every tree. A list that
// must start at a value says so: resize(n, value) and assign fill as
// std::vector's do.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace brevane::kit {

// std::allocator, but building an element with no arguments leaves it
// default-made (a number unset) rather than value-made (zeroed).
template <class T>
struct UnsetRoom : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = UnsetRoom<U>;
  };
  UnsetRoom() = default;
  template <class U>
  UnsetRoom(const UnsetRoom<U>&) noexcept {}

  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    std::construct_at(at, std::forward<Args>(args)...);
  }
};

using NumberList = std::vector<std::uint32_t, UnsetRoom<std::uint32_t>>;

}  // namespace brevane::kit
