#include "protect/policy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "agent/config.h"
#include "agent/consent.h"
#include "agent/fda_probe.h"
#include "agent/paths.h"
#include "protect/aliases.h"
#include "protect/folders.h"
#include "protect/guarded.h"
#include "protect/rules.h"

namespace brevane::protect {
namespace {

using agent::CleanPath;
using agent::JoinPath;

Result<std::string> Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return CleanPath(path);
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) {
      return FailErrno(errno, "getwd");
    }
    buf.resize(buf.size() * 2);
  }
  buf.resize(buf.find('\0'));
  return JoinPath(buf, path);
}

// How a refused root is named: a root that reaches a protected folder by
// another name (a symbolic link on the way) by the path it resolves to, as
// the scan names every root. The resolution reads nothing inside a
// protected folder that the alias check did not read already; a root
// inside one by its own name stays as given.
std::string Shown(const std::string& home, const std::string& absolute) {
  if (!Folder(home, absolute).folder.empty()) return absolute;
  char* resolved = ::realpath(absolute.c_str(), nullptr);
  if (resolved == nullptr) return absolute;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::string TCCList() {
  std::string out;
  for (std::string_view rel : Guarded().TCC) {
    if (!out.empty()) out += ", ";
    out += rel;
  }
  return out;
}

// The alias whose folder holds the root itself, if any.
const Alias* HoldingRoot(const std::vector<Alias>& aliases,
                         const std::string& root) {
  for (const Alias& alias : aliases) {
    if (Within(root, alias.at)) return &alias;
  }
  return nullptr;
}

}  // namespace

std::string Policy::Refused(const std::string& path) const {
  std::string reason =
      protect::Refused(Home, path, FullDiskAccess, IncludeProtected, Allow);
  if (!reason.empty() || IncludeProtected || Home.empty()) return reason;
  if (!Folder(Home, path).folder.empty()) return reason;
  if (const Alias* alias = HoldingRoot(AliasesOf(path), path)) {
    const std::string home_form =
        JoinPath(alias->folder, RelativeTo(path, alias->at));
    return RefusedAs(Home, home_form, path, FullDiskAccess, IncludeProtected,
                     Allow);
  }
  return "";
}

bool Policy::Touches(const std::string& root) const {
  if (Home.empty()) return false;
  return protect::Touches(Home, root) || !AliasesOf(root).empty();
}

const std::vector<Alias>& Policy::AliasesOf(const std::string& path) const {
  auto found = aliases.find(path);
  if (found == aliases.end()) {
    found = aliases.emplace(path, FindAliases(Home, path)).first;
  }
  return found->second;
}

std::vector<std::string> Policy::Excludes(const std::string& root) const {
  if (IncludeProtected || Home.empty()) return {};
  const std::vector<std::string> base =
      protect::Excludes(Home, FullDiskAccess, IncludeProtected, Allow);
  std::vector<std::string> out;
  if (protect::Touches(Home, root)) out = base;
  for (const Alias& alias : AliasesOf(root)) {
    for (const std::string& dir : base) {
      std::string at;
      if (Within(dir, alias.folder)) {
        at = JoinPath(alias.at, RelativeTo(dir, alias.folder));
      } else if (Within(alias.folder, dir)) {
        at = alias.at;
      } else {
        continue;
      }
      if (Within(at, root) && std::ranges::find(out, at) == out.end()) {
        out.push_back(std::move(at));
      }
    }
  }
  return out;
}

Result<Policy> PolicyFor(const std::string& root, bool include_protected,
                         bool probe_when_touching,
                         const std::vector<std::string>& allow) {
  Policy policy;
  policy.Home = agent::HomeDir().value_or(std::string());
  policy.IncludeProtected = include_protected;

  // Where no folder needs consent there is nothing to allow: the app's
  // saved allow list must not make every rescan fail.
  const bool guarded = agent::ConsentGuarded();
  for (const std::string& entry :
       guarded ? allow : std::vector<std::string>{}) {
    std::string expanded = entry;
    if (entry.size() > 1 && entry.starts_with("~/")) {
      expanded = JoinPath(policy.Home, entry.substr(2));
    }
    if (!IsTCC(policy.Home, expanded)) {
      return Fail(
          Error::Exit(2, Error("--allow-protected " + expanded +
                               ": not one of the privacy-protected folders (" +
                               TCCList() + ")")));
    }
    policy.Allow.push_back(CleanPath(expanded));
  }

  if (!include_protected) {
    if (auto store = agent::Dir()) {
      policy.IncludeProtected =
          agent::LoadConfig(*store, policy.Home).config.IncludeProtected;
    }
  }

  auto absolute = Absolute(root);
  if (!absolute) return Fail(Error::Exit(2, absolute.error()));

  if (!policy.IncludeProtected && !policy.Home.empty()) {
    bool inside = !Folder(policy.Home, *absolute).folder.empty();
    bool touches =
        probe_when_touching && protect::Touches(policy.Home, *absolute);
    if (!inside && !touches) {
      // By identity: the root may reach a protected folder by another name.
      const std::vector<Alias>& aliases = policy.AliasesOf(*absolute);
      inside = HoldingRoot(aliases, *absolute) != nullptr;
      touches = probe_when_touching && !aliases.empty();
    }
    if (inside || touches) {
      policy.FullDiskAccess = agent::ProbeFullDiskAccess(policy.Home).granted;
    }
  }

  if (std::string reason = policy.Refused(*absolute); !reason.empty()) {
    return Fail(Error::Exit(
        2, Error("scan " + Shown(policy.Home, *absolute) + ": " + reason +
                 "; pass --include-protected to scan it "
                 "anyway")));
  }
  return policy;
}

}  // namespace brevane::protect
