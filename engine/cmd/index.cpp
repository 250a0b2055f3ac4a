/*
 * Lists saved indexes, prints the path of one, or checks one in full. runIndex reads the
 * subcommand and its flags, then hands list to indexList. For path and verify it turns ROOT into
 * canonical form, asks the store for an index file, and prints that path or passes it to Verify.
 * Failures travel back as a Status, and those caused by the command line carry exit status 2.
 */
#include "cmd/index.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "bvx/reader.h"
#include "cli/flags.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/sizes.h"
#include "covering/lookup.h"
#include "store/canonical.h"
#include "store/store.h"

namespace brevane::cmd {
namespace {

constexpr std::string_view kIndexUsage =
    "usage: brevane index list [--json] | path ROOT | verify ROOT";

Error IndexUsage() { return Error::Exit(2, Error(std::string(kIndexUsage))); }

// The shared data is checked only after the index itself has passed, and the ok line is written
// only when both have. Close runs whatever the checks gave, and its own result is dropped so that
// it can't replace the one in st.
Status Verify(const std::string& path) {
  auto index = bvx::Index::Open(path);
  if (!index) return std::unexpected(index.error().Wrap(path));
  Status st = index->Verify();
  if (!st) {
    st = std::unexpected(st.error().Wrap(path));
  } else if (Status shared = index->VerifyShared(); !shared) {
    // Names the .bvs sibling, not the index path, so the message points at the file whose check
    // failed.
    st = std::unexpected(shared.error().Wrap(store::SiblingPath(path, ".bvs")));
  } else {
    st = cli::WriteText(stdout,
                        fmt::format("{}: ok ({} dirs)\n", path, index->Len()));
  }
  (void)index->Close();
  return st;
}

}  // namespace

Status indexList(const std::string& index_dir, bool json) {
  store::Store st{index_dir};
  auto entries = st.List();
  if (!entries) return std::unexpected(entries.error());
  if (json) {
    // Starting from array() makes an empty store print [] where a default-constructed value would
    // print null.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const store::Entry& e : *entries) {
      // An ordered_json keeps insertion order, so the keys are printed in the order of the
      // assignments below.
      nlohmann::ordered_json row;
      row["root"] = nlohmann::ordered_json(cli::encodeName(e.Root));
      row["path"] = e.Path;
      row["created"] = covering::LocalRFC3339(e.Created);
      row["nodes"] = e.Nodes;
      row["bytes"] = e.Size;
      row["shared_bytes"] = e.SharedSize;
      rows.push_back(std::move(row));
    }
    return cli::WriteText(stdout, cli::DumpJSON(rows) + "\n");
  }
  std::string text;
  for (const store::Entry& e : *entries) {
    // Sizes are signed, so they are raised to at least 0 before the cast. Without that a size of
    // -1 would become 18446744073709551615. The JSON rows above give the stored number unchanged.
    text += fmt::format(
        "{}  {}  {} dirs  {} + {}  {}\n", covering::LocalRFC3339(e.Created),
        cli::displayName(e.Root), e.Nodes,
        cli::human(
            static_cast<std::uint64_t>(std::max<std::int64_t>(e.Size, 0))),
        cli::human(static_cast<std::uint64_t>(
            std::max<std::int64_t>(e.SharedSize, 0))),
        e.Path);
  }
  return cli::WriteText(stdout, text);
}

Status runIndex(Args args) {
  // Must come first, since args[0] and subspan(1) below need at least one argument.
  if (args.empty()) return std::unexpected(IndexUsage());
  auto store = store::Store::Default();
  if (!store) return std::unexpected(store.error());

  const std::string& sub = args[0];
  bool json = false;
  cli::FlagSet flags("index " + sub);
  flags.Bool(&json, "json", false, "JSON output");
  if (Status st = flags.Parse(args.subspan(1)); !st) {
    return std::unexpected(Error::Exit(2, st.error()));
  }
  const auto rest = flags.Args();

  if (sub == "list") {
    if (!rest.empty()) {
      return std::unexpected(
          Error::Exit(2, Error("index list: no arguments expected")));
    }
    return indexList(store->Base, json);
  }
  // One test covers an unknown subcommand and a wrong number of roots: "index foo /a", "index
  // path" and "index verify /a /b" all end in the usage error.
  if ((sub != "path" && sub != "verify") || rest.size() != 1) {
    return std::unexpected(IndexUsage());
  }
  auto root = store::Canonical(rest[0]);
  if (!root) return std::unexpected(root.error());
  // Readers pass over a newest generation that does not open and take the
  // one before; a check must not, or it would call a broken store sound.
  auto latest = sub == "path" ? store->Latest(*root) : store->Newest(*root);
  if (!latest) {
    if (latest.error().Is(store::ErrNoIndex())) {
      // With no index to return, an error from Unreadable takes precedence over the plain no-index
      // message.
      if (auto unreadable = store->Unreadable(*root)) {
        return std::unexpected(*unreadable);
      }
      return std::unexpected(covering::noIndex(*root));
    }
    return std::unexpected(latest.error());
  }
  if (sub == "path") return cli::WriteText(stdout, *latest + "\n");
  return Verify(*latest);
}

}  // namespace brevane::cmd
