#include "covering/lookup.h"

#include <sys/stat.h>

#include <span>

#include "bvx/format.h"
#include "cli/names.h"
#include "cli/shell_quote.h"
#include "cli/time.h"

namespace brevane::covering {

const Error& ErrNoIndex() {
  static const Error e = Error::Sentinel("no index");
  return e;
}

std::string scanTarget(std::string_view path) {
  struct stat st {};
  const std::string p(path);
  if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return p;
  const std::size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return p;
  return slash == 0 ? "/" : p.substr(0, slash);
}

Error noIndex(std::string_view path) {
  return Error::Exit(
      3, ErrNoIndex().Retext("no index for " + cli::displayName(path) +
                             " (run: brevane scan " +
                             cli::ShellQuote(scanTarget(path)) + ")"));
}

std::string LocalRFC3339(store::Time t) {
  const auto whole = std::chrono::floor<std::chrono::seconds>(t);
  return cli::FormatRFC3339Nano(whole, cli::LocalOffset(whole));
}

std::vector<std::string> pathComponents(std::string_view rest) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    std::size_t end = rest.find('/', pos);
    if (end == std::string_view::npos) end = rest.size();
    if (end > pos) out.emplace_back(rest.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

Result<Covering> covering(const std::string& index_dir, std::string_view path) {
  store::Store st{index_dir};
  auto entries = st.List();
  if (!entries) return std::unexpected(entries.error());
  for (store::Entry& e : *entries) {
    if (!path.starts_with(e.Root)) continue;
    std::string_view rest = path.substr(e.Root.size());
    if (!rest.empty() && !rest.starts_with('/') && e.Root != "/") continue;
    return Covering{true, pathComponents(rest), std::move(e)};
  }
  return Covering{};
}

Result<OpenCovering> openCovering(const std::string& index_dir,
                                  std::string_view path) {
  auto cov = covering(index_dir, path);
  if (!cov) return std::unexpected(cov.error());
  OpenCovering out;
  if (!cov->found) return out;
  out.entry = std::move(cov->entry);
  auto index = bvx::Index::Open(out.entry.Path);
  if (!index) return std::unexpected(index.error());
  std::vector<bvx::Bytes> parts;
  for (const std::string& c : cov->components) parts.push_back(bvx::AsBytes(c));
  if (auto node = index->Resolve(parts)) out.node = *node;
  out.index = std::move(*index);
  return out;
}

Result<IndexAt> coveringIndex(const std::string& index_dir,
                              std::string_view path, store::Entry* entry) {
  auto open = openCovering(index_dir, path);
  if (!open) return std::unexpected(open.error());
  if (!open->index) {
    if (auto unreadable = store::Store{index_dir}.Unreadable(path)) {
      return std::unexpected(*unreadable);
    }
    return std::unexpected(noIndex(path));
  }
  if (entry != nullptr) *entry = open->entry;
  if (open->node < 0) {
    (void)open->index->Close();
    return std::unexpected(Error::Exit(
        3, Error(cli::displayName(path) + " is not in the index of " +
                 cli::displayName(open->entry.Root) + " (created " +
                 LocalRFC3339(open->entry.Created) + "); rescan it")));
  }
  return IndexAt{std::move(*open->index), static_cast<bvx::NodeID>(open->node),
                 std::move(open->entry)};
}

}  // namespace brevane::covering
