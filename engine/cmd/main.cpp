#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/process.h"
#include "cmd/entry.h"
#include "scan/worker.h"

int main(int argc, char** argv) {
  brevane::cli::processStart();  // fixes the start time before anything else
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int code = brevane::cmd::runEngine(args, brevane::cmd::commandTable());
  // A lister the scan gave up on (a folder that never answered, or the scan
  // was cancelled mid-listing) may still be running. Static destructors must
  // not run under it: it could read an object they already destroyed.
  if (brevane::scan::liveListers() > 0) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
