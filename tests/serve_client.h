// A client of `brevane serve --stdio` as the app runs it: the real binary
// as a child process, requests written to its standard input one line
// each, replies read from its standard output line by line. It knows only
// the wire protocol, nothing of the engine's code.
#pragma once

#include <sys/types.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::e2e {

class ServeClient {
 public:
  // Starts `binary serve --stdio` with these environment changes (a value
  // sets the variable, nullopt removes it). Its standard error is the
  // caller's.
  ServeClient(const std::string& binary,
              const std::map<std::string, std::optional<std::string>>& env);
  // Closes the input and reaps the child (killing it if it lingers).
  ~ServeClient();
  ServeClient(const ServeClient&) = delete;
  ServeClient& operator=(const ServeClient&) = delete;

  // Writes the bytes as they are; false when the pipe is closed.
  bool Write(std::string_view bytes);
  // Writes the line and a newline.
  bool Send(std::string_view line) { return Write(std::string(line) + "\n"); }
  // The next output line without its newline; none at the end of the
  // output or when nothing complete arrives within the timeout.
  std::optional<std::string> ReadLine(int timeout_ms = 20000);
  // Sends the request compactly and parses the next line (null when no
  // line came or it does not parse).
  nlohmann::json Ask(const nlohmann::json& request);

  void CloseInput();
  // The exit status (128 + signal when killed); -1 when it did not end in
  // time.
  int Wait(int timeout_ms = 20000);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;   // the child's standard input
  int out_ = -1;  // the child's standard output
  std::string buffered_;
  int status_ = -1;
};

}  // namespace brevane::e2e
