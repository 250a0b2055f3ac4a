/*
 * Turns the command line into one handler call and the outcome into an exit status. The order
 * matters: an empty line gets the usage text, then come the consent check, the profile, the
 * version words and the table lookup. Errors are printed here, so handlers just return theirs.
 */
#include "cmd/entry.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent/consent.h"
#include "cli/output.h"
#include "cli/process.h"
#include "cli/text.h"
#include "cmd/cpu_profile.h"

namespace brevane::cmd {
namespace {

// Plain stdio here: what the entry point prints must never throw.
void PrintLine(std::FILE* f, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

// Every line of an error starts with the program's name, once.
void PrintError(std::FILE* err, const Error& e) {
  PrintLine(err, cli::PrefixLines("brevane: ", e.message()));
}

int PrintUsage(std::FILE* err) {
  PrintLine(err, kUsage);
  return 2;
}

}  // namespace

int runEngine(std::span<const std::string> args, std::span<const Command> table,
              std::FILE* out, std::FILE* err) {
  if (args.empty()) return PrintUsage(err);
  if (Status consent = agent::ConsentFromEnvironment(); !consent) {
    PrintError(err, consent.error());
    return ExitStatusOf(consent);
  }
  // Created after the consent check, so a refused run does not truncate the profile file. It has
  // to be a named local: its destructor stops the profiler when runEngine returns, after the
  // handler is done.
  CpuProfile profile = CpuProfile::FromEnvironment();

  const std::string& word = args.front();
  if (word == "version" || word == "--version") {
    Status written = cli::WriteText(
        out, fmt::format("brevane {} ({})\n", cli::kVersion, cli::kBuild));
    if (!written) PrintError(err, written.error());
    return ExitStatusOf(written);
  }
  auto command = std::ranges::find(table, word, &Command::name);
  if (command == table.end()) return PrintUsage(err);

  Status status = command->run(args.subspan(1));
  if (!status) PrintError(err, status.error());
  return ExitStatusOf(status);
}

}  // namespace brevane::cmd
