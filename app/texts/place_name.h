// Short names a person recognises for the paths the growth chips and the
// forecast legend show: a known developer cache by what it is ("Go build
// cache"), a folder of an application's own by that application ("Safari
// cache", "Google Chrome data"), anything else by a short home-relative
// tail with machine-made components (hashes, long numbers) dropped.
//
// The per-user folders of applications live in two homes: the Library
// folders below the home folder, and, where Linux tools keep theirs, the
// XDG cache folder (read like the Library's caches, "cache") and the XDG
// data folder (read like its application support, "data").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/bundle/env_lookup.h"

namespace brevane::kit::PlaceName {

// From a bundle-style identifier ("com.example.notes") to the name of the
// application it names, or none.
using AppNameLookup =
    std::function<std::optional<std::string>(const std::string&)>;

// The user's folders, without trailing "/".
struct Folders {
  std::string home;
  // $XDG_CACHE_HOME when absolute, else home/.cache.
  std::string cache;
  // $XDG_DATA_HOME when absolute, else home/.local/share.
  std::string data;

  static Folders of(std::string_view home, const EnvLookup& env);
  // Folders of the home alone: the XDG defaults below it.
  static Folders of(std::string_view home);
};

std::string human(std::string_view path, const Folders& folders,
                  const AppNameLookup& appName = {});
// With the XDG folders of this process's environment.
std::string human(std::string_view path, std::string_view home,
                  const AppNameLookup& appName = {});

// The name of a known place (a developer cache, a container store), or
// none.
std::optional<std::string> known(std::string_view path, const Folders& folders);
std::optional<std::string> known(std::string_view path, std::string_view home);

// The application a folder below a Library folder belongs to: next is that
// folder's name, next2 the one below it.
std::string app(std::string_view next, std::optional<std::string_view> next2,
                const AppNameLookup& appName = {});

// "~/a/b", "…/lib/x": the path shortened, machine-made parts dropped.
std::string tail(std::string_view path, std::string_view home);

// A hash, a UUID or a long number.
bool junk(std::string_view component);

}  // namespace brevane::kit::PlaceName
