/*
 * Lists one folder as it is now, together with what a saved index holds about it. runLs opens the
 * covering index, passes it to listLive as a set of known facts, and prints the resulting document
 * as JSON or text.
 */
#include "cmd/ls.h"

#include "cli/flags.h"
#include "cli/json.h"
#include "cli/output.h"
#include "covering/lookup.h"
#include "report/ls.h"
#include "store/canonical.h"
#include "store/store.h"

namespace brevane::cmd {

Status runLs(Args args) {
  bool json = false;
  cli::FlagSet flags("ls");
  flags.Bool(&json, "json", false, "JSON output");
  if (Status st = cli::parseInterspersed(flags, args); !st) return st;
  if (flags.Args().size() != 1) return Fail("ls: exactly one PATH required");
  auto path = store::Canonical(flags.Args().front());
  if (!path) return std::unexpected(path.error());
  auto st = store::Store::Default();
  if (!st) return std::unexpected(st.error());

  auto open = covering::openCovering(st->Base, *path);
  if (!open) return std::unexpected(open.error());
  // Closes the index on every return below. It is declared after open and so destroyed before it,
  // while the reference is still valid.
  struct Closer {
    std::optional<bvx::Index>& index;
    ~Closer() {
      if (index) (void)index->Close();
    }
  } closer{open->index};
  // Stays at its defaults when there is no index, and the folder is listed all the same. The
  // pointer refers into open, which outlives it.
  report::lsKnown known;
  if (open->index) {
    known.index = &*open->index;
    known.node = open->node;
    known.entry = open->entry;
  }
  auto doc = report::listLive(st->Base, *path, known);
  if (!doc) return std::unexpected(doc.error());
  if (json) return cli::printJSON(report::lsJSON(*doc));
  return cli::WriteText(stdout, report::lsText(*doc));
}

}  // namespace brevane::cmd
