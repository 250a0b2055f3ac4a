/*
 * Maps roots and creation times to paths and back. pathFor puts a time into a file name and
 * TimeOfName reads it out again, so the two must agree on width and extension. List runs
 * TimeOfName over a root's folder and does not look at the files themselves.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "agent/paths.h"
#include "growth/store.h"
#include "store/dirs.h"
#include "store/root_key.h"

namespace brevane::growth {

namespace {

constexpr std::string_view kExt = ".bvg";
// The largest signed 64-bit value, 9223372036854775807, has 19 digits, so this width holds each
// time from 1970 on.
constexpr std::size_t kStemDigits = 19;

}  // namespace

const Error& ErrNoSummary() {
  static const Error kErr =
      Error::Sentinel("no growth summary for this root yet");
  return kErr;
}

std::string rootDir(const std::string& store, std::string_view root) {
  return agent::JoinPath(agent::JoinPath(store, "growth"),
                         store::RootKey(root));
}

std::string pathFor(const std::string& store, std::string_view root, Time t) {
  return rootDir(store, root) +
         fmt::format("/{:019d}{}", t.time_since_epoch().count(), kExt);
}

std::optional<Time> TimeOfName(std::string_view name) {
  if (name.size() != kStemDigits + kExt.size() || !name.ends_with(kExt)) {
    return std::nullopt;
  }
  std::string_view stem = name.substr(0, kStemDigits);
  // A leading "+" is accepted as the integer syntax allows; from_chars
  // takes "-" only.
  if (stem.front() == '+') {
    stem.remove_prefix(1);
    // from_chars would accept the minus that is left, and "+-00000000000000001" would pass as -1.
    if (stem.front() == '-') return std::nullopt;
  }
  std::int64_t ns = 0;
  auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), ns);
  // The error code catches values beyond 64 bits, such as 9999999999999999999; the end check
  // catches a stray character after valid digits.
  if (ec != std::errc() || end != stem.data() + stem.size()) {
    return std::nullopt;
  }
  return Time(std::chrono::nanoseconds(ns));
}

Result<std::vector<Time>> List(const std::string& store,
                               std::string_view root) {
  const std::string dir = rootDir(store, root);
  auto names = store::ReadDirNames(dir);
  if (!names) {
    if (names.error().sys_errno() == ENOENT) return std::vector<Time>{};
    return std::unexpected(names.error());
  }
  std::vector<Time> times;
  for (const std::string& name : *names) {
    if (auto t = TimeOfName(name)) times.push_back(*t);
  }
  std::ranges::sort(times);
  return times;
}

}  // namespace brevane::growth
