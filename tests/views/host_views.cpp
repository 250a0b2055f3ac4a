#include "host_views.h"

#include <algorithm>
#include <map>

namespace brevane::views {
namespace {

// A function-local table: views register from static initialisers of
// other files, whose order against a namespace-scope table is unknown.
std::map<std::string, HostViewMaker>& Table() {
  static std::map<std::string, HostViewMaker> table;
  return table;
}

}  // namespace

bool RegisterHostView(std::string name, HostViewMaker make) {
  Table()[std::move(name)] = std::move(make);
  return true;
}

std::unique_ptr<QWidget> MakeHostView(const HostOptions& options) {
  auto found = Table().find(options.view);
  if (found == Table().end()) return nullptr;
  return found->second(options);
}

std::vector<std::string> HostViewNames() {
  std::vector<std::string> names;
  for (const auto& [name, make] : Table()) names.push_back(name);
  return names;
}

}  // namespace brevane::views
