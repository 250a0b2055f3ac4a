/*
 * Signs a bundle in place, from its identity and a hashed listing of its entries. Signable and a
 * trial parse of the encoded manifest both run before the signature folder is made, so a bundle
 * refused by them is left as it was. The signature covers the same text that is written as the
 * manifest.
 */
#include "codesig/bundle_sign.h"

#include <sys/stat.h>

#include <cerrno>

#include "cli/quote.h"
#include "cli/text.h"
#include "codesig/bundle_identity.h"
#include "codesig/bundle_tree.h"
#include "codesig/links.h"
#include "files/temp_file.h"

namespace brevane::codesig {
namespace {

std::string Shown(const std::string& path) {
  return cli::Quote(cli::Shorten(path));
}

// What the verifier would refuse in a tree about to be signed.
Status Signable(const std::vector<Entry>& tree) {
  for (const Entry& e : tree) {
    // 06000 joins setuid (04000) and setgid (02000): mode 04755 leaves 04000 and is refused, 0755
    // leaves 0.
    if ((e.mode & 06000) != 0) {
      return Fail(Shown(e.path) + " has a setuid or setgid bit");
    }
    // ReadTree has already left out the folder and its two files, so whatever still turns up here
    // is a stray.
    if (InSignatureFolder(e.path)) {
      return Fail(Shown(e.path) +
                  " is in the signature folder, which holds only the "
                  "manifest and its signature");
    }
  }
  if (const auto link = LinkLeavingBundle(tree)) {
    return Fail(Shown(tree[*link].path) + " links outside the bundle");
  }
  return {};
}

}  // namespace

Result<Manifest> SignBundle(const std::string& root, const KeyPair& key) {
  auto identity = ReadBundleIdentity(root);
  if (!identity) return std::unexpected(identity.error());
  auto tree = ReadTree(root, TreeOptions{.hash = true, .single_links = true});
  if (!tree) return std::unexpected(tree.error());
  if (auto s = Signable(*tree); !s) return std::unexpected(s.error());
  // The tree is moved into the manifest, so checks that read it must come before this line.
  Manifest m{key.Public, identity->bundle_id, identity->version,
             identity->build, std::move(*tree)};
  const std::string text = EncodeManifest(m);
  // The verifier's own reading is the last word on what it accepts.
  if (auto back = ParseManifest(text); !back) {
    return Fail(back.error().Wrap("the bundle would not verify"));
  }
  const std::string folder = root + "/" + kSignatureFolder;
  // An existing folder is fine, which lets a bundle be signed again.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    return FailErrno(errno, "mkdir " + folder);
  }
  // Signed as text and not encoded anew, since the verifier checks the signature against the bytes
  // of the manifest file.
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
