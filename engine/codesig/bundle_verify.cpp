/*
 * Checks a bundle against the signed manifest inside it, and can leave behind a copy made from the
 * very bytes checked. VerifyBundle first settles the key and the signature over the manifest's
 * text, and only then trusts its list of entries. It compares that list with two walks of the
 * tree, one without and one with hashing, and finally compares the identity in Info.plist. The
 * copy belongs to a CopyFolder, whose destructor removes it unless the last check has passed.
 */
#include "codesig/bundle_verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "cli/quote.h"
#include "cli/text.h"
#include "codesig/bundle_identity.h"
#include "codesig/bundle_tree.h"
#include "codesig/team.h"
#include "files/fd.h"
#include "files/remove_tree.h"

namespace brevane::codesig {
namespace {

// Reads a small file of the signature folder, opening each element
// without following links. ENOENT anywhere is "not signed".
Result<std::string> ReadSignatureFile(int root_fd, const char* name,
                                      std::uint64_t max) {
  files::Fd contents(::openat(root_fd, "Contents",
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (contents.get() < 0) {
    return errno == ENOENT ? Fail(ErrBundleNotSigned())
                           : FailErrno(errno, "open Contents");
  }
  files::Fd sig(::openat(contents.get(), "Signature",
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (sig.get() < 0) {
    return errno == ENOENT ? Fail(ErrBundleNotSigned())
                           : FailErrno(errno, "open Contents/Signature");
  }
  const std::string rel = std::string(kSignatureFolder) + "/" + name;
  // O_NONBLOCK lets the open return at once on a FIFO, which the regular-file test below then
  // refuses.
  files::Fd fd(::openat(sig.get(), name,
                        O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    return errno == ENOENT ? Fail(ErrBundleNotSigned())
                           : FailErrno(errno, "open " + rel);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return FailErrno(errno, "stat " + rel);
  if (!S_ISREG(st.st_mode)) return Fail(rel + ": not a regular file");
  // The limit is applied before memory is set aside for the size that the file claims.
  if (static_cast<std::uint64_t>(st.st_size) > max) {
    return Fail(rel + ": too large");
  }
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno(errno, "read " + rel);
    // An early end means that the file shrank after the stat; returning the rest as zero bytes
    // would misstate its contents.
    if (n == 0) return Fail(rel + ": changed while read");
    got += static_cast<std::size_t>(n);
  }
  return data;
}

// The folder a verified copy is made in; removed with what it holds
// unless Keep is called. An empty path makes no copy.
class CopyFolder {
 public:
  // mkdir fails on an existing path, and path_ is set only after it succeeds, so a folder that was
  // there before is not removed. Setting path_ before the open means that a failed open still
  // cleans up.
  static Result<CopyFolder> Make(const std::string& path) {
    CopyFolder out;
    if (path.empty()) return out;
    if (::mkdir(path.c_str(), 0700) != 0) {
      return FailErrno(errno, "mkdir " + cli::Shorten(path));
    }
    out.path_ = path;
    out.fd_ = files::Fd(
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (out.fd_.get() < 0) return FailErrno(errno, cli::Shorten(path));
    return out;
  }
  CopyFolder() = default;
  // The exchange empties the source's path, since its destructor would otherwise remove the folder
  // that the new object now owns.
  CopyFolder(CopyFolder&& o) noexcept
      : path_(std::exchange(o.path_, {})), fd_(std::move(o.fd_)) {}
  ~CopyFolder() {
    fd_.Reset();
    if (!path_.empty()) (void)files::RemoveTree(path_);
  }
  int fd() const { return fd_.get(); }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
  files::Fd fd_;
};

// Link modes are not compared. An empty hash in found means that none was taken, as for everything
// in the first walk and for folders and links in the second, so only the other fields count then.
bool SameEntry(const Entry& listed, const Entry& found) {
  return listed.kind == found.kind && listed.path == found.path &&
         listed.size == found.size && listed.target == found.target &&
         (listed.kind == Entry::Kind::Link ||
          ModeMatches(listed.mode, found.mode)) &&
         (found.sha256.empty() || listed.sha256 == found.sha256);
}

// Walks the two sorted lists side by side; the first difference fails.
Status Compare(const std::vector<Entry>& listed,
               const std::vector<Entry>& found) {
  std::size_t i = 0;
  std::size_t j = 0;
  // Both lists must be sorted by path in the same order. With a, c listed and a, b, c found, the a
  // entries pair up, then b is less than c and is reported as extra.
  while (i < listed.size() || j < found.size()) {
    // Testing for the end of found first keeps found[j] in range; the loop condition then
    // guarantees that listed[i] exists.
    if (j == found.size() ||
        (i < listed.size() && listed[i].path < found[j].path)) {
      return Fail("missing entry " + cli::Quote(cli::Shorten(listed[i].path)));
    }
    if (i == listed.size() || found[j].path < listed[i].path) {
      return Fail("extra entry " + cli::Quote(cli::Shorten(found[j].path)));
    }
    if (!SameEntry(listed[i], found[j])) {
      return Fail("changed entry " + cli::Quote(cli::Shorten(found[j].path)));
    }
    ++i;
    ++j;
  }
  return {};
}

}  // namespace

// This and the two below are built on first use and give callers a fixed error to test for with
// Is, whatever the message says.
const Error& ErrManifestUnreadable() {
  static const Error e = Error::Sentinel("manifest unreadable");
  return e;
}

const Error& ErrOtherSigner() {
  static const Error e = Error::Sentinel("signed by another key");
  return e;
}

const Error& ErrBundleNotSigned() {
  static const Error e = Error::Sentinel("not signed");
  return e;
}

// The owner and special bits must be equal; group and other may lose bits but not gain them, so a
// copy made under a stricter umask still matches. Listed 0755 accepts 0700. Listed 0644 refuses
// 0664, where 0064 & ~0644 leaves 0020.
bool ModeMatches(std::uint32_t listed, std::uint32_t found) {
  return (listed & 07700) == (found & 07700) && (found & 0077 & ~listed) == 0;
}

Result<BundleSignature> VerifyBundle(const std::string& root,
                                     const VerifyOptions& options) {
  files::Fd root_fd(
      ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root_fd.get() < 0) return FailErrno(errno, cli::Shorten(root));
  // Adds the sentinel to the specific error, so callers can recognise the whole group of manifest
  // failures.
  auto unreadable = [](const Error& e) {
    return Fail(e.Also(ErrManifestUnreadable()));
  };
  auto text = ReadSignatureFile(root_fd.get(), "manifest", kMaxManifestBytes);
  if (!text) {
    if (text.error().Is(ErrBundleNotSigned())) return Fail(text.error());
    return unreadable(text.error());
  }
  auto sig = ReadSignatureFile(root_fd.get(), "manifest.sig", 64);
  if (!sig) {
    // A missing manifest means an unsigned bundle, but a manifest without its signature counts as
    // unreadable, so the "not signed" error is replaced here.
    if (sig.error().Is(ErrBundleNotSigned())) {
      return unreadable(Error("the manifest has no signature"));
    }
    return unreadable(sig.error());
  }
  auto manifest = ParseManifest(*text);
  if (!manifest) return unreadable(manifest.error());
  // Tested before the signature, so a different signer is reported as such. Without a signer in
  // the options, the key is whichever the manifest names, and it is returned for the caller to
  // judge.
  if (options.signer && manifest->key != *options.signer) {
    return Fail(
        Error("signed by another key (team " + TeamOf(manifest->key) + ")")
            .Also(ErrOtherSigner()));
  }
  if (!VerifySignature(manifest->key, *text, *sig)) {
    return Fail("manifest signature does not match its key");
  }
  // The cheap walk first: an extra or missing entry is found before any
  // file is read; then every byte is hashed (and copied) and compared.
  TreeOptions walk{.single_links = options.single_links};
  auto tree = ReadTree(root, walk);
  if (!tree) return std::unexpected(tree.error());
  if (auto s = Compare(manifest->entries, *tree); !s) {
    return std::unexpected(s.error());
  }
  // Made only after the first walk has passed, so earlier failures create nothing on disk. With no
  // copy_to, the descriptor is negative and the second walk only hashes.
  auto copied = CopyFolder::Make(options.copy_to);
  if (!copied) return std::unexpected(copied.error());
  walk.hash = true;
  walk.copy_into = copied->fd();
  // These are views into text and sig, which must stay alive and unchanged through the walk.
  walk.manifest = *text;
  walk.manifest_sig = *sig;
  walk.after_file = options.after_file;
  tree = ReadTree(root, walk);
  if (!tree) return std::unexpected(tree.error());
  if (auto s = Compare(manifest->entries, *tree); !s) {
    return std::unexpected(s.error());
  }
  // The copy, where there is one, holds the bytes just hashed, while the source may have changed
  // since.
  const std::string& checked = options.copy_to.empty() ? root : options.copy_to;
  auto identity = ReadBundleIdentity(checked);
  if (!identity) return std::unexpected(identity.error());
  const BundleIdentity listed{manifest->bundle_id, manifest->version,
                              manifest->build};
  if (*identity != listed) {
    return Fail("Info.plist says " + cli::Quote(identity->bundle_id) + " " +
                cli::Quote(identity->version) + " " +
                cli::Quote(identity->build) + " but the manifest " +
                cli::Quote(listed.bundle_id) + " " +
                cli::Quote(listed.version) + " " + cli::Quote(listed.build));
  }
  // Every return above this line lets the destructor remove the copy, so new checks belong before
  // it.
  copied->Keep();
  BundleSignature out;
  out.key = manifest->key;
  out.team = TeamOf(out.key);
  out.requirement = RequirementOf(out.key);
  // Moved last, because the lines above still read the key from the manifest.
  out.manifest = std::move(*manifest);
  return out;
}

}  // namespace brevane::codesig
