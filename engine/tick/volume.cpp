#include "tick/volume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <regex>

#include "agent/write_file.h"
#include "bvx/shared_with.h"
#include "cli/json_parse.h"
#include "cli/text.h"
#include "files/fd.h"
#include "files/own_file.h"
#include "files/temp_file.h"
#include "fmt/format.h"
#include "ledger/local_volumes.h"

namespace brevane::tick {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxVolumeBytes = 4 << 20;
constexpr auto kGoLimit = std::chrono::seconds(2);
constexpr char kGoSource[] = "go env GOCACHE GOMODCACHE";

std::string TimeText(cli::Time t) { return cli::FormatRFC3339Nano(t); }

Json EncodeFact(const Fact& f) {
  Json j = Json::object();
  if (f.last_attempt) j["last_attempt"] = TimeText(*f.last_attempt);
  j["value"] = f.value;
  j["source"] = f.source;
  j["at"] = TimeText(f.at);
  if (!f.error.empty()) j["error"] = f.error;
  if (!f.reason.empty()) j["reason"] = f.reason;
  return j;
}

Result<Fact> DecodeFact(const Json& j) {
  if (!j.is_object()) return Fail("not an object");
  Fact f;
  auto text = [&](const char* key, std::string& out) -> Status {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    if (!it->is_string()) return Fail(fmt::format("{}: not a string", key));
    out = it->get<std::string>();
    return {};
  };
  auto time = [&](const char* key) -> Result<std::optional<cli::Time>> {
    std::string s;
    if (Status st = text(key, s); !st) return std::unexpected(st.error());
    if (s.empty()) return std::optional<cli::Time>();
    auto t = cli::ParseRFC3339(s);
    if (!t) return std::unexpected(t.error().Wrap(key));
    return std::optional<cli::Time>(*t);
  };
  auto last = time("last_attempt");
  if (!last) return std::unexpected(last.error());
  f.last_attempt = *last;
  auto at = time("at");
  if (!at) return std::unexpected(at.error());
  if (*at) f.at = **at;
  if (auto it = j.find("value"); it != j.end()) f.value = *it;
  for (auto [key, out] :
       {std::pair{"source", &f.source}, std::pair{"error", &f.error},
        std::pair{"reason", &f.reason}}) {
    if (Status st = text(key, *out); !st) return std::unexpected(st.error());
  }
  return f;
}

struct Slot {
  const char* key;
  Fact VolumeCache::*fact;
};
constexpr Slot kSlots[] = {{"apfs", &VolumeCache::apfs},
                           {"data_uuid", &VolumeCache::data_uuid},
                           {"snapshots", &VolumeCache::snapshots},
                           {"swap_used", &VolumeCache::swap_used},
                           {"go_env", &VolumeCache::go_env},
                           {"gocache", &VolumeCache::gocache},
                           {"gomodcache", &VolumeCache::gomodcache},
                           {"purgeable", &VolumeCache::purgeable}};

nanoseconds RetryWait(const Fact& f) {
  return f.error.find("executable file not found") != std::string::npos
             ? nanoseconds(hours(1))
             : nanoseconds(minutes(15));
}

// Runs a probe for a fact.
Fact GetFact(cli::Time now, std::string source,
             const std::function<Result<Json>()>& probe) {
  Fact f;
  f.source = std::move(source);
  f.last_attempt = now;
  f.at = now;
  auto v = probe();
  if (!v) {
    f.error = v.error().message();
  } else {
    f.value = std::move(*v);
  }
  return f;
}

Fact RefreshFact(const Fact& old, cli::Time now, nanoseconds interval,
                 std::string source,
                 const std::function<Result<Json>()>& probe) {
  if (!FactDue(old, interval, now)) return old;
  Fact f = GetFact(now, std::move(source), probe);
  if (!f.error.empty() && old.has_value()) {
    f.value = old.value;
    f.at = old.at;
    f.source = old.source;
  }
  return f;
}

Fact CacheFallback(cli::Time now, const Probes& p, bool modcache) {
  Fact f;
  f.at = now;
  const char* var = modcache ? "GOMODCACHE" : "GOCACHE";
  if (std::string v = p.getenv(var); !v.empty()) {
    f.value = v;
    f.source = std::string("environment ") + var;
    return f;
  }
  if (modcache) {
    const std::string gopath = p.getenv("GOPATH");
    const std::string first = gopath.substr(0, gopath.find(':'));
    if (!first.empty()) {
      f.value = first + "/pkg/mod";
      f.source = "environment GOPATH/pkg/mod";
      return f;
    }
  }
  if (p.home.empty()) {
    f.error = "home directory unknown";
    return f;
  }
  if (modcache) {
    f.value = p.home + "/go/pkg/mod";
  } else {
    // Go's own default here: the user cache folder's go-build.
    const std::string xdg = p.getenv("XDG_CACHE_HOME");
    f.value = (!xdg.empty() && xdg[0] == '/' ? xdg : p.home + "/.cache") +
              "/go-build";
  }
  f.source = "default cache path";
  return f;
}

}  // namespace

std::string EncodeVolume(const VolumeCache& cache) {
  Json j = Json::object();
  for (const Slot& s : kSlots) j[s.key] = EncodeFact(cache.*s.fact);
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<VolumeCache> DecodeVolume(std::string_view text) {
  auto doc = cli::ParseOrderedJSON(text, 16);
  if (!doc) return std::unexpected(doc.error().Wrap("volume.json"));
  if (!doc->is_object()) return Fail("volume.json: not an object");
  VolumeCache cache;
  for (const Slot& s : kSlots) {
    auto it = doc->find(s.key);
    if (it == doc->end() || it->is_null()) continue;
    auto f = DecodeFact(*it);
    if (!f) return Fail(f.error().Wrap(fmt::format("volume.json: {}", s.key)));
    cache.*s.fact = std::move(*f);
  }
  return cache;
}

Result<VolumeCache> ReadVolume(const std::string& store_dir) {
  const std::string path = store_dir + "/" + kVolumeName;
  struct stat st {};
  auto fd = files::OpenOwnFile(path, &st);
  if (!fd) return std::unexpected(fd.error());
  files::Fd held(*fd);
  if (static_cast<std::size_t>(st.st_size) > kMaxVolumeBytes) {
    return Fail(fmt::format("{}: larger than {} bytes", path, kMaxVolumeBytes));
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  if (Status s = files::ReadAt(held.get(), text.data(), text.size(), 0); !s) {
    return std::unexpected(s.error());
  }
  return DecodeVolume(text);
}

Status WriteVolume(const std::string& store_dir, const VolumeCache& cache) {
  if (::mkdir(store_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return FailErrno(errno, "mkdir " + store_dir);
  }
  return agent::WriteFileAtomic(store_dir + "/" + kVolumeName,
                                EncodeVolume(cache));
}

// A time ahead of now (written while the clock was ahead) counts as due:
// waiting for it would freeze the fact for as long.
bool FactDue(const Fact& f, nanoseconds interval, cli::Time now) {
  if (f.error.empty()) {
    return !f.has_value() || f.at > now || now - f.at >= interval;
  }
  const cli::Time last = f.last_attempt ? *f.last_attempt : f.at;
  if (!f.last_attempt && f.at == cli::Time{}) return true;
  return last > now || now - last >= RetryWait(f);
}

bool FreshFact(const Fact& f, cli::Time now) {
  return f.has_value() && f.error.empty() && now >= f.at &&
         now - f.at < hours(1);
}

bool VolumeRefreshDue(cli::Time now, bool ledger_due, const VolumeCache& c) {
  for (const Fact* f :
       {&c.apfs, &c.data_uuid, &c.snapshots, &c.swap_used, &c.go_env}) {
    if (!f->error.empty() && FactDue(*f, hours(1), now)) return true;
  }
  if (c.apfs.error.empty() && FactDue(c.apfs, minutes(4), now)) return true;
  if (ledger_due) {
    for (const Fact* f : {&c.apfs, &c.data_uuid, &c.snapshots, &c.swap_used}) {
      // A fact that can never have a value (no local snapshots here) is
      // not a reason to refresh.
      if (!f->reason.empty()) continue;
      if (f->error.empty() && FactDue(*f, hours(1), now)) return true;
    }
  }
  return false;
}

Result<forecast::LedgerSample> LedgerSampleOf(const VolumeCache& c,
                                              cli::Time now) {
  using forecast::kUnknown;
  forecast::LedgerSample s{
      std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count(),
      kUnknown, kUnknown, kUnknown, kUnknown};
  try {
    if (FreshFact(c.apfs, now) && FreshFact(c.data_uuid, now) &&
        c.data_uuid.value.is_string() && c.apfs.value.is_array()) {
      const std::string uuid = c.data_uuid.value.get<std::string>();
      for (const auto& container : c.apfs.value) {
        for (const auto& v : container.at("Volumes")) {
          if (v.at("UUID").get<std::string>() != uuid) continue;
          s.CapacityInUse = v.at("CapacityInUse").get<std::uint64_t>();
          s.ContainerFree = container.at("Free").get<std::uint64_t>();
        }
      }
    }
    if (FreshFact(c.snapshots, now)) {
      s.Snapshots = c.snapshots.value.at("count").get<std::uint64_t>();
    }
    if (FreshFact(c.swap_used, now)) {
      s.SwapUsed = c.swap_used.value.get<std::uint64_t>();
    }
  } catch (const nlohmann::json::exception& e) {
    return Fail(fmt::format("volume facts: {}", e.what()));
  }
  if (s.CapacityInUse == kUnknown && s.ContainerFree == kUnknown &&
      s.Snapshots == kUnknown && s.SwapUsed == kUnknown) {
    return Fail("no fresh ledger observations");
  }
  return s;
}

Result<std::uint64_t> ParseSwapUsed(std::string_view meminfo) {
  std::optional<std::uint64_t> total, free;
  while (!meminfo.empty()) {
    const std::size_t nl = meminfo.find('\n');
    std::string_view line = meminfo.substr(0, nl);
    meminfo.remove_prefix(nl == std::string_view::npos ? meminfo.size()
                                                       : nl + 1);
    for (auto [key, out] : {std::pair{std::string_view("SwapTotal:"), &total},
                            std::pair{std::string_view("SwapFree:"), &free}}) {
      if (!line.starts_with(key)) continue;
      const std::string rest(cli::TrimSpace(line.substr(key.size())));
      char* end = nullptr;
      const unsigned long long kb = std::strtoull(rest.c_str(), &end, 10);
      if (end != rest.c_str() && std::string_view(end) == " kB") {
        *out = kb * 1024;
      }
    }
  }
  if (!total || !free)
    return Fail("/proc/meminfo: missing SwapTotal or SwapFree");
  return *total >= *free ? *total - *free : 0;
}

Probes SystemProbes(const std::string& data_volume) {
  Probes p;
  p.containers = [] { return ledger::Diskutil(bvx::Context()); };
  p.data_uuid = [data_volume] {
    return ledger::VolumeUUID(bvx::Context(), data_volume);
  };
  p.meminfo = [] { return files::ReadFile("/proc/meminfo"); };
  p.run = proc::Run;
  p.getenv = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v != nullptr ? v : "");
  };
  if (const char* h = std::getenv("HOME"); h != nullptr && *h == '/')
    p.home = h;
  return p;
}

VolumeCache CollectVolume(cli::Time now, const Probes& p,
                          const VolumeCache& old) {
  VolumeCache c;
  c.data_uuid = RefreshFact(old.data_uuid, now, hours(1), "libblkid",
                            [&]() -> Result<Json> {
                              auto u = p.data_uuid();
                              if (!u) return std::unexpected(u.error());
                              if (u->empty()) {
                                return Fail("Data volume UUID missing");
                              }
                              return Json(*u);
                            });
  c.apfs = RefreshFact(old.apfs, now, minutes(4),
                       "local file systems (statvfs, mountinfo, libblkid)",
                       [&]() -> Result<Json> {
                         auto cs = p.containers();
                         if (!cs) return std::unexpected(cs.error());
                         if (cs->empty())
                           return Fail("no APFS containers returned");
                         return Json(*cs);
                       });
  c.snapshots.at = now;
  c.snapshots.source = "none";
  c.snapshots.reason = "local snapshots are not available on this platform";
  c.swap_used = RefreshFact(old.swap_used, now, hours(1), "/proc/meminfo",
                            [&]() -> Result<Json> {
                              auto text = p.meminfo();
                              if (!text) return std::unexpected(text.error());
                              auto used = ParseSwapUsed(*text);
                              if (!used) return std::unexpected(used.error());
                              return Json(*used);
                            });
  c.go_env =
      RefreshFact(old.go_env, now, hours(1), kGoSource, [&]() -> Result<Json> {
        proc::RunSpec spec{.argv = {"go", "env", "GOCACHE", "GOMODCACHE"},
                           .dir = "/",
                           .limit = kGoLimit,
                           .max_output = 64 << 10};
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
          if (!std::string_view(*e).starts_with("GOTOOLCHAIN="))
            env.emplace_back(*e);
        }
        env.emplace_back("GOTOOLCHAIN=local");
        spec.env = std::move(env);
        auto r = p.run(spec);
        if (!r) return std::unexpected(r.error());
        if (Status s = proc::RunError(spec, *r); !s)
          return std::unexpected(s.error());
        std::vector<std::string> lines;
        std::string_view rest = r->out;
        const std::string trimmed(cli::TrimSpace(rest));
        rest = trimmed;
        while (!rest.empty()) {
          const std::size_t nl = rest.find('\n');
          std::string line(cli::TrimSpace(rest.substr(0, nl)));
          if (!line.empty()) lines.push_back(std::move(line));
          if (nl == std::string_view::npos) break;
          rest.remove_prefix(nl + 1);
        }
        if (lines.size() != 2) return Fail("go env: expected two cache paths");
        return Json{{"gocache", lines[0]}, {"gomodcache", lines[1]}};
      });
  for (auto [fact, key, mod] :
       {std::tuple{&c.gocache, "gocache", false},
        std::tuple{&c.gomodcache, "gomodcache", true}}) {
    if (c.go_env.has_value() && c.go_env.value.contains(key)) {
      *fact = c.go_env;
      fact->value = c.go_env.value[key];
    } else {
      *fact = CacheFallback(now, p, mod);
    }
  }
  c.purgeable.at = now;
  c.purgeable.source = "not implemented";
  c.purgeable.reason = "not implemented";
  return c;
}

Result<Refreshed> RefreshVolume(const std::string& store_dir, cli::Time now,
                                const Probes& probes) {
  Refreshed out;
  VolumeCache old;
  if (auto read = ReadVolume(store_dir)) {
    old = std::move(*read);
  } else if (read.error().sys_errno() != ENOENT) {
    // A damaged file must not stop the facts for good: start afresh and
    // let the write below replace it.
    out.replaced = read.error().message();
  }
  const VolumeCache now_cache = CollectVolume(now, probes, old);
  Status written = WriteVolume(store_dir, now_cache);
  auto sample = LedgerSampleOf(now_cache, now);
  if (!written && !sample) {
    return Fail(written.error().message() + "\n" + sample.error().message());
  }
  if (!written) return std::unexpected(written.error());
  if (!sample) return std::unexpected(sample.error());
  out.sample = *sample;
  return out;
}

}  // namespace brevane::tick
