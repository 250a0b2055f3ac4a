/*
 * Prints the answer for a missing index as JSON or as one text line, then hands back the error
 * that sets the exit status.
 */
#include "covering/no_index_doc.h"

#include <string>

#include "cli/json.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/shell_quote.h"
#include "covering/lookup.h"

namespace brevane::covering {

Error noIndexDoc(nlohmann::json& doc, bool json, Error err) {
  if (err.exit_code() != 3) return err;
  // A path that is absent or not a string becomes empty text, where get would throw.
  const std::string path =
      doc["path"].is_string() ? doc["path"].get<std::string>() : "";
  const std::string hint =
      "run: brevane scan " + cli::ShellQuote(scanTarget(path));
  doc["index"] = nullptr;
  doc["hint"] = hint;
  doc["error"] = err.message();
  Status printed =
      json ? cli::printJSON(doc)
           : cli::WriteText(stdout, cli::displayName(path) + ": no index (" +
                                        hint + ")\n");
  // A failed write replaces the no-index error, so the caller sees that the answer did not get
  // out.
  if (!printed) return printed.error();
  return err;
}

// Takes no error from the caller but builds its own, tied to ErrNoIndex so that tests with Is
// still match.
Error noIndexesDoc(nlohmann::json& doc, bool json) {
  doc["path"] = "~";
  Error none = Error::Exit(
      3, Error("no index (run: brevane scan ~/Code)").Also(ErrNoIndex()));
  doc["index"] = nullptr;
  doc["hint"] = "run: brevane scan ~";
  doc["error"] = none.message();
  Status printed =
      json ? cli::printJSON(doc)
           : cli::WriteText(stdout, "~: no index (run: brevane scan ~)\n");
  if (!printed) return printed.error();
  return none;
}

}  // namespace brevane::covering
