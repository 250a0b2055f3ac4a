#include "codesig/bundle_sign.h"

#include <sys/stat.h>

#include <cerrno>

#include "cli/quote.h"
#include "codesig/bundle_identity.h"
#include "codesig/bundle_tree.h"
#include "files/temp_file.h"

namespace brevane::codesig {

Result<Manifest> SignBundle(const std::string& root, const KeyPair& key) {
  auto identity = ReadBundleIdentity(root);
  if (!identity) return std::unexpected(identity.error());
  auto tree = ReadTree(root, true);
  if (!tree) return std::unexpected(tree.error());
  for (const Entry& e : *tree) {
    if ((e.mode & 06000) != 0) {
      return Fail(cli::Quote(e.path) + " has a setuid or setgid bit");
    }
    if (e.kind == Entry::Kind::Link && !LinkStaysInside(e.path, e.target)) {
      return Fail(cli::Quote(e.path) + " links outside the bundle");
    }
  }
  Manifest m{key.Public, identity->bundle_id, identity->version,
             identity->build, std::move(*tree)};
  const std::string folder = root + "/" + kSignatureFolder;
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    return FailErrno(errno, "mkdir " + folder);
  }
  const std::string text = EncodeManifest(m);
  const auto sig = Sign(key, text);
  if (auto s = files::WriteAtomic(root + "/" + kManifestPath, text, 0644); !s) {
    return std::unexpected(s.error());
  }
  if (auto s = files::WriteAtomic(
          root + "/" + kManifestSigPath,
          std::string_view(reinterpret_cast<const char*>(sig.data()),
                           sig.size()),
          0644);
      !s) {
    return std::unexpected(s.error());
  }
  return m;
}

}  // namespace brevane::codesig
