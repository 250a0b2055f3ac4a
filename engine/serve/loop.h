// The line transport of `serve --stdio`: one request object per input line,
// one reply object per output line, strictly in order, until the input
// ends.
#pragma once

#include "errors/error.h"
#include "serve/line_reader.h"
#include "serve/server.h"

namespace brevane::serve {

// Answers every line of the input through the server, then cancels the
// server's work and closes its indexes. Success when the input simply
// ended; the read error, or the error of a reply that could not be
// written (nobody reads the answers any more), otherwise.
Status serveLines(Server& server, const ReadFn& in);

// serveLines over a new server of the default store.
Status serveLoop(const ReadFn& in, LineSink out);

// The reader of a file descriptor and the writer of whole lines to one.
ReadFn FdReader(int fd);
LineSink FdWriter(int fd);

}  // namespace brevane::serve
