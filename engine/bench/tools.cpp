/*
 * Puts together the tools to time and interprets what the programs print. DefaultTools lists the
 * engine twice, with a validator built for the expected count, then looks up the peers in PATH;
 * building the list therefore already starts the peers it finds, to ask for their versions. The
 * lookup of gdu goes through FindGdu, as other programs can carry that name. ScanFiles and
 * EngineValidator share FilesOf and so read the count the same way, but differ in how they report
 * broken JSON.
 */
#include "bench/tools.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

#include "proc/runner.h"

namespace brevane::bench {
namespace {

std::string TrimView(std::string_view s) {
  // Text of nothing but white space has no first character to keep; without the early return the
  // length below would be worked out from npos.
  const auto first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return "";
  return std::string(
      s.substr(first, s.find_last_not_of(" \t\r\n\v\f") - first + 1));
}

std::vector<std::string> With(std::string program,
                              std::vector<std::string> args) {
  args.insert(args.begin(), std::move(program));
  return args;
}

}  // namespace

bool IsRequiredPeer(std::string_view name) {
  return std::ranges::find(kRequiredPeers, name) != kRequiredPeers.end();
}

namespace {

std::uint64_t FilesOf(const nlohmann::json& doc) {
  const auto tree = doc.find("tree");
  if (tree == doc.end() || !tree->is_object()) return 0;
  const auto files = tree->find("files");
  // A negative or fractional number is not unsigned and counts as 0, like a missing one.
  if (files == tree->end() || !files->is_number_unsigned()) return 0;
  return files->get<std::uint64_t>();
}

}  // namespace

std::optional<std::uint64_t> ScanFiles(std::string_view out) {
  // With exceptions turned off, broken JSON yields a discarded value, which is not an object and
  // so ends as no count.
  const auto doc = nlohmann::json::parse(out, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  return FilesOf(doc);
}

Validator EngineValidator(std::uint64_t expect) {
  return [expect](std::string_view out) -> Status {
    std::uint64_t files = 0;
    try {
      const auto doc = nlohmann::json::parse(out);
      if (!doc.is_object()) return Fail("brevane output: not a JSON object");
      files = FilesOf(doc);
    } catch (const nlohmann::json::exception& e) {
      return Fail(std::string("brevane output: ") + e.what());
    }
    // An expected count of 0 switches the comparison off. Otherwise a document without a count
    // reads as 0 and is refused here, for example as 0 files where 3 were expected.
    if (expect != 0 && files != expect) {
      return Fail(
          fmt::format("brevane counted {} files, expected {}", files, expect));
    }
    return {};
  };
}

std::string Version(const std::string& program) {
  auto r = proc::Run({.argv = {program, "--version"},
                      .limit = std::chrono::seconds(10),
                      .combined = true});
  if (!r || !r->exited || r->code != 0) return "unknown";
  const std::string_view out = r->out;
  // Without a line feed find gives npos, and the whole output is taken.
  return TrimView(out.substr(0, out.find('\n')));
}

GduChoice FindGdu() {
  // "Version: v5.29.0" matches, as does a tab before 5.22.0 without the v; "gdu 2.0" does not,
  // because the text must open with the word Version.
  static const std::regex kGduVersion(R"(^Version:\s+v?[0-9]+\.)");
  GduChoice choice{.Reason = "not installed"};
  for (const char* name : {"gdu-go", "gdu"}) {
    auto path = proc::LookPath(name);
    // A missing name leaves the reason as it was, so what was wrong with gdu-go is still reported
    // when gdu is not there.
    if (!path) continue;
    const std::string version = Version(*path);
    if (version.find("GNU coreutils") != std::string::npos) {
      choice.Reason =
          fmt::format("found GNU coreutils du at {}, not dundee/gdu", *path);
      continue;
    }
    if (std::regex_search(version, kGduVersion)) {
      return {.Path = *path, .Version = version};
    }
    choice.Reason =
        fmt::format("unrecognized gdu version at {}: {}", *path, version);
  }
  return choice;
}

ToolList DefaultTools(const std::string& self, std::uint64_t expect) {
  ToolList list;
  list.Tools.push_back({.Name = "brevane",
                        .Version = "dev",
                        .Argv = {self, "scan", "--no-save", "--json", "--top",
                                 "1", "--depth", "0", kRootArg},
                        .Validate = EngineValidator(expect)});
  list.Tools.push_back(
      {.Name = "brevane-readdir",
       .Version = "dev",
       .Argv = {self, "scan", "--no-save", "--readdir", "--json", "--top", "1",
                "--depth", "0", kRootArg},
       .Validate = EngineValidator(expect)});
  list.Skipped.push_back(
      {"mole", "analyze-go is an interactive TUI with no batch mode"});

  struct Peer {
    const char* name;
    std::vector<std::string> args;
  };
  const Peer peers[] = {
      {"du", {"-s", "-x", kRootArg}},
      {"gdu", {"-n", "-p", kRootArg}},
      {"ncdu", {"-0", "-x", "-o", "/dev/null", kRootArg}},
      // duc keeps what it indexes in a database: a fresh one every run, or
      // it would time an update of the last run's.
      {"duc", {"index", "-x", "-d", kScratchArg, kRootArg}},
      {"bfs", {kRootArg, "-printf", ""}},
      {"dust", {"-s", "-d", "0", kRootArg}},
      {"pdu", {"--max-depth", "1", kRootArg}},
      {"diskus", {kRootArg}},
  };
  for (const Peer& peer : peers) {
    Tool tool{.Name = peer.name, .Required = IsRequiredPeer(peer.name)};
    if (tool.Name == "gdu") {
      GduChoice gdu = FindGdu();
      if (gdu.Path.empty()) {
        list.Skipped.push_back({tool.Name, gdu.Reason});
        continue;
      }
      tool.Argv = With(gdu.Path, peer.args);
      tool.Version = gdu.Version;
    } else {
      auto path = proc::LookPath(peer.name);
      if (!path) {
        list.Skipped.push_back({tool.Name, "not installed"});
        continue;
      }
      tool.Argv = With(*path, peer.args);
      tool.Version = Version(*path);
    }
    list.Tools.push_back(std::move(tool));
  }
  return list;
}

}  // namespace brevane::bench
