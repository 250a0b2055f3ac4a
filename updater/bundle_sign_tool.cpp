// bundle-sign: the release tool of this build tree (never shipped). It
// signs an app bundle's contents and appcast entries with an Ed25519 key
// file:
//
//   bundle-sign keygen KEYFILE              new key; prints its public half
//   bundle-sign public KEYFILE              prints the public half (base64)
//   bundle-sign bundle KEYFILE APP          writes APP/Contents/Signature
//   bundle-sign entry KEYFILE ENTRY [FILE]  prints the appcast entry ENTRY
//                                           (JSON) signed; with FILE, its
//                                           length and SHA-256 first
//
// A build whose update key was made at configure time cannot sign a
// release bundle (Info.plist BrevaneRelease true): its app would trust no
// real release key.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/text.h"
#include "codesig/bundle_identity.h"
#include "codesig/bundle_sign.h"
#include "codesig/bundle_tree.h"
#include "codesig/team.h"
#include "files/fd.h"
#include "release/appcast.h"
#include "release/embedded_keys.h"
#include "updater/key_file.h"

namespace {

using brevane::Error;
using brevane::Result;
using brevane::Status;

constexpr char kUsage[] =
    "usage: bundle-sign keygen KEYFILE | public KEYFILE | bundle KEYFILE APP "
    "| entry KEYFILE ENTRY.json [DOWNLOAD]";

Status SignEntry(const brevane::codesig::KeyPair& key,
                 const std::string& entry_path, const std::string* download) {
  std::ifstream in(entry_path, std::ios::binary);
  if (!in) return brevane::Fail("cannot read " + entry_path);
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded()) return brevane::Fail(entry_path + ": not JSON");
  if (!j.contains("ed25519_sig")) j["ed25519_sig"] = "";
  if (download != nullptr) {
    brevane::files::Fd fd(::open(download->c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return brevane::FailErrno(errno, "open " + *download);
    auto digest = brevane::codesig::HashFd(fd.get(), *download);
    if (!digest) return std::unexpected(digest.error());
    j["sha256"] = *digest;
    j["length"] = static_cast<std::int64_t>(::lseek(fd.get(), 0, SEEK_END));
  }
  auto entry = brevane::kit::DecodeEntry(j);
  if (!entry) return std::unexpected(entry.error());
  const auto sig = brevane::codesig::Sign(key, entry->message());
  entry->signature = brevane::codesig::EncodeBase64(
      std::string_view(reinterpret_cast<const char*>(sig.data()), sig.size()));
  std::printf("%s\n", brevane::kit::EncodeEntry(*entry).dump(2).c_str());
  return {};
}

Status Main(const std::vector<std::string>& a) {
  if (a.size() < 2) return brevane::Fail(kUsage);
  const std::string& verb = a[0];
  if (verb == "keygen" && a.size() == 2) {
    auto key = brevane::updater::NewKeyFile(a[1]);
    if (!key) return std::unexpected(key.error());
    std::printf("%s\n", brevane::codesig::EncodeBase64(key->Public).c_str());
    return {};
  }
  auto key = brevane::updater::ReadKeyFile(a[1]);
  if (!key) return std::unexpected(key.error());
  if (verb == "public" && a.size() == 2) {
    std::printf("%s\n", brevane::codesig::EncodeBase64(key->Public).c_str());
    return {};
  }
  if (verb == "bundle" && a.size() == 3) {
    if (brevane::kit::EmbeddedKeys::throwAway() &&
        brevane::codesig::ReadBundleBool(a[2], "BrevaneRelease") == true) {
      return brevane::Fail(
          "this build's update key is a throw-away one: configure with "
          "-DBREVANE_UPDATE_KEY=<the release key> to sign a release");
    }
    auto m = brevane::codesig::SignBundle(a[2], *key);
    if (!m) return std::unexpected(m.error());
    std::printf("signed %zu entries of %s, team %s\n", m->entries.size(),
                a[2].c_str(), brevane::codesig::TeamOf(key->Public).c_str());
    return {};
  }
  if (verb == "entry" && (a.size() == 3 || a.size() == 4)) {
    return SignEntry(*key, a[2], a.size() == 4 ? &a[3] : nullptr);
  }
  return brevane::Fail(kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  auto s = Main(std::vector<std::string>(argv + 1, argv + argc));
  if (!s) {
    std::fprintf(stderr, "bundle-sign: %s\n",
                 brevane::cli::Shorten(s.error().message(),
                                       brevane::cli::kShownLineBytes)
                     .c_str());
    return 1;
  }
  return 0;
}
