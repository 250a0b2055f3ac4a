#include <string>
#include <vector>

#include "cli/process.h"
#include "cmd/entry.h"

int main(int argc, char** argv) {
  brevane::cli::processStart();  // fixes the start time before anything else
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return brevane::cmd::runEngine(args, brevane::cmd::commandTable());
}
