/*
 * Turns a byte stream into request lines and answers them through the server. LineReader cuts the
 * input, serveLines decodes a line and passes the reply to emit, and a sink such as FdWriter's
 * puts it out. A failed read or emit ends the loop, but the server is still cancelled, drained and
 * closed in that order.
 */
#include "serve/loop.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

#include "cli/text.h"
#include "serve/reply_memory.h"
#include "serve/request.h"

namespace brevane::serve {
namespace {

// The id is null because no decoded request exists to take one from.
nlohmann::json BadLine(std::string message) {
  return nlohmann::json{
      {"error", std::move(message)}, {"id", nullptr}, {"ok", false}};
}

}  // namespace

Status serveLines(Server& server, const ReadFn& in) {
  KeepReplyMemory();
  LineReader reader(in);
  std::string line;
  Status result;
  for (bool more = true; more && result;) {
    switch (reader.Next(line)) {
      case LineReader::Got::kTooLong:
        result = server.emit(BadLine(
            fmt::format("request line too long (limit {} bytes)", kMaxLine)));
        break;
      case LineReader::Got::kLine: {
        const std::string_view text = cli::TrimSpace(line);
        // A blank line gets no reply; this break leaves the switch, not the loop.
        if (text.empty()) break;
        auto req = DecodeRequest(text);
        result =
            req ? server.emit(server.respond(*req), req->id)
                : server.emit(BadLine("bad request: " + req.error().message()));
        break;
      }
      case LineReader::Got::kEnd:
        more = false;
        break;
      case LineReader::Got::kError:
        result = FailErrno(reader.error(), "read input");
        more = false;
        break;
    }
  }
  // Work the server started ends with its input: every rescan is stopped
  // and writes its last event before the indexes close.
  server.cancel();
  server.waitRelays();
  server.close();
  return result;
}

Status serveLoop(const ReadFn& in, LineSink out) {
  auto server = Server::newServer(std::move(out));
  if (!server) return std::unexpected(server.error());
  return serveLines(**server, in);
}

ReadFn FdReader(int fd) {
  return [fd](char* buf, std::size_t size) { return ::read(fd, buf, size); };
}

LineSink FdWriter(int fd) {
  return [fd](std::string_view line) -> Status {
    // A write may take part of the line: 4 of 10 bytes leaves 6 for the next round.
    while (!line.empty()) {
      const ssize_t n = ::write(fd, line.data(), line.size());
      if (n < 0) {
        // An interrupted write took nothing, so the same bytes are tried again.
        if (errno == EINTR) continue;
        return FailErrno(errno, "write output");
      }
      line.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  };
}

}  // namespace brevane::serve
