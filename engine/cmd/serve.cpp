#include "cmd/serve.h"

#include <csignal>

#include "cli/flags.h"
#include "serve/loop.h"
#include "status/serve_status.h"

namespace brevane::cmd {

Status runServe(Args args) {
  bool stdio = false;
  cli::FlagSet flags("serve");
  flags.Bool(&stdio, "stdio", false, "JSON lines on stdin/stdout");
  if (Status st = flags.Parse(args); !st) {
    return std::unexpected(Error::Exit(2, st.error()));
  }
  if (!stdio || !flags.Args().empty()) {
    return std::unexpected(
        Error::Exit(2, Error("usage: brevane serve --stdio")));
  }
  // A client that goes away makes the next reply fail to write, which ends
  // the server in order instead of killing it mid-request.
  std::signal(SIGPIPE, SIG_IGN);
  auto server = serve::Server::newServer(serve::FdWriter(1));
  if (!server) return std::unexpected(server.error());
  return serve::serveLines(**server, serve::FdReader(0));
}

}  // namespace brevane::cmd
