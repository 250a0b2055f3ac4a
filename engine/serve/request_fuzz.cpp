// Fuzz target for request lines: the input is what a client writes to
// `serve --stdio`, answered by a server over a small store. Every reply
// must be one JSON object on one line with "ok" and "id", and nothing may
// change in the store. In the input, "@R" stands for the store's indexed
// root, "@I" for its index file and "@H" for that index's id, so that
// mutations reach past the lookups into the ops.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "bvx/reader.h"
#include "serve/line_reader.h"
#include "serve/loop.h"
#include "serve/request_id.h"
#include "serve/server.h"
#include "serve/test_index.h"
#include "store/store.h"

namespace {

using namespace brevane;

struct Fixture {
  std::string dir;
  std::string root;
  std::string index;
  std::string id;
};

std::map<std::string, std::int64_t> Files(const std::string& dir) {
  std::map<std::string, std::int64_t> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st;
    if (::lstat(e.path().c_str(), &st) == 0) {
      out[e.path().string()] = st.st_size ^ (st.st_mtim.tv_nsec << 20);
    }
  }
  return out;
}

// Never destroyed, so the exit handler that removes it can still read it.
const Fixture& Setup() {
  static const Fixture& f = *[] {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(base && *base ? base : "/tmp") + "/serve-fuzz-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    auto* fx = new Fixture;
    fx->dir = std::filesystem::canonical(tmpl).string();
    fx->root = fx->dir + "/data";
    std::filesystem::create_directories(fx->root);
    store::Store st{fx->dir + "/store/index"};
    auto path = st.NewPath(fx->root, store::Time(std::chrono::seconds(1)), {});
    if (!path) std::abort();
    std::vector<serve::testing::Folder> folders = {
        {"", 5000, 4, 4096, {{"big", 1 << 20}}, 0x4},
        {"a/b/c", 300000},
        {std::string("odd\xff\x01"), 7000, 1, 0, {}, 0, 0x401},
        {"a/d", 10}};
    for (int i = 0; i < 40; ++i)
      folders.push_back({"w/" + std::to_string(i), 100u + i});
    if (!serve::testing::WriteIndex(*path, fx->root, 1'000'000'000, folders)) {
      std::abort();
    }
    fx->index = *path;
    auto ix = bvx::Index::Open(*path);
    if (!ix) std::abort();
    fx->id = std::to_string(ix->ID());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Setup().dir, ec);
    });
    return fx;
  }();
  return f;
}

std::string Expand(std::string in, const Fixture& f) {
  const std::pair<const char*, const std::string*> subs[] = {
      {"@R", &f.root}, {"@I", &f.index}, {"@H", &f.id}};
  for (const auto& [from, to] : subs) {
    for (std::size_t at = in.find(from); at != std::string::npos;
         at = in.find(from, at + to->size())) {
      in.replace(at, 2, *to);
    }
  }
  return in;
}

void CheckLine(std::string_view line) {
  if (line.empty() || line.back() != '\n' ||
      line.find('\n') != line.size() - 1) {
    std::abort();
  }
  // The id is echoed as the client wrote it, which the library may not
  // hold (1e400): the rest of the line must be a reply object.
  auto split = serve::SplitRequestID(line.substr(0, line.size() - 1), 64);
  if (!split) std::abort();
  auto v = nlohmann::json::parse(split->rest, nullptr, false);
  if (!v.is_object() || !v.contains("id") || !v.contains("ok") ||
      !v["ok"].is_boolean()) {
    std::abort();
  }
  if (!v["ok"].get<bool>() &&
      (v.size() != 3 || !v.contains("error") || !v["error"].is_string())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const Fixture& f = Setup();
  static const auto before = Files(f.dir + "/store");
  const std::string input =
      Expand(std::string(reinterpret_cast<const char*>(data), size), f);
  serve::Server server(store::Store{f.dir + "/store/index"},
                       [](std::string_view line) {
                         CheckLine(line);
                         return brevane::Status{};
                       });
  std::size_t pos = 0;
  // Small reads, so lines also arrive in pieces.
  auto read = [&](char* buf, std::size_t n) -> ssize_t {
    const std::size_t k = std::min({n, input.size() - pos, std::size_t{4093}});
    std::memcpy(buf, input.data() + pos, k);
    pos += k;
    return static_cast<ssize_t>(k);
  };
  if (!serve::serveLines(server, read)) std::abort();
  if (Files(f.dir + "/store") != before) std::abort();
  return 0;
}
