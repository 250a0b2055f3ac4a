/*
 * Probes the newest index of a path and of each parent up to /, and returns the first failure.
 */
#include "store/index_probe.h"
#include "store/store.h"

namespace brevane::store {

std::optional<Error> Store::Unreadable(std::string_view path) const {
  std::string at(path);
  for (;;) {
    if (auto newest = Newest(at)) {
      auto facts = ProbeIndex(*newest);
      if (!facts) {
        return facts.error().Wrap("the index of " + at + " could not be read");
      }
    }
    const std::size_t slash = at.rfind('/');
    if (at == "/" || slash == std::string::npos) return std::nullopt;
    // Keeps the slash when the parent is /, so /data becomes / and not empty.
    at.resize(slash == 0 ? 1 : slash);
  }
}

}  // namespace brevane::store
