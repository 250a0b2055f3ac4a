// The manifest of a signed app bundle, Contents/Signature/manifest: what
// the bundle holds, entry by entry, and who signed it. It is text, one
// record per line, each line ending in "\n":
//
//   brevane-bundle-manifest 1
//   key <base64 of the signer's 32-byte Ed25519 public key>
//   bundle-id <name>
//   version <name>
//   build <name>
//   d <mode> <path>                      a folder
//   f <mode> <size> <sha256> <path>      a regular file
//   l <target> <path>                    a symbolic link
//
// Every field has one spelling: modes exactly four octal digits
// (permission bits only), sizes decimal without leading zeros, digests 64
// lower-case hexadecimal digits. Paths are relative to the bundle folder
// ("." is the folder itself) and the entries are sorted by their path
// bytes, so one bundle has exactly one manifest. A symbolic link's target
// is relative and, followed through the bundle's own links, stays inside
// the bundle (links.h).
//
// Names are bytes: every byte outside "!".."~", and "%" itself, is written
// as "%" and two upper-case hexadecimal digits, so any name round-trips and
// fields never hold a blank.
//
// Contents/Signature/manifest.sig holds the signer key's 64-byte signature
// over the manifest's bytes. The folder Contents/Signature and these two
// files are the only entries the manifest does not list, and the folder
// holds nothing else: no entry under it is ever listed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codesig/ed25519.h"
#include "errors/error.h"

namespace brevane::codesig {

inline constexpr char kSignatureFolder[] = "Contents/Signature";
inline constexpr char kManifestPath[] = "Contents/Signature/manifest";
inline constexpr char kManifestSigPath[] = "Contents/Signature/manifest.sig";

// Manifests larger than this are refused unread: 64 MiB, some hundred
// thousand entries.
inline constexpr std::uint64_t kMaxManifestBytes = 64u << 20;

struct Entry {
  enum class Kind : char { Folder = 'd', File = 'f', Link = 'l' };
  Kind kind = Kind::Folder;
  std::string path;  // raw bytes, relative to the bundle
  std::uint32_t mode = 0;
  std::uint64_t size = 0;
  std::string sha256;  // hex; files only
  std::string target;  // links only
  bool operator==(const Entry&) const = default;
};

struct Manifest {
  PublicKey key{};
  std::string bundle_id;
  std::string version;
  std::string build;
  std::vector<Entry> entries;  // sorted by path
  bool operator==(const Manifest&) const = default;
};

std::string EncodeManifest(const Manifest& m);
// Every field is checked: the header lines in order, known record kinds,
// each field in its one spelling, modes without setuid or setgid bits,
// paths sorted, unique, clean (no "", ".", ".." elements except the root
// ".") and outside the signature folder, link targets relative and, hop
// by hop, inside the bundle. Fails with "manifest line N: <what>".
Result<Manifest> ParseManifest(std::string_view text);

// True for the signature folder and any path below it.
bool InSignatureFolder(std::string_view path);

std::string EscapeName(std::string_view raw);
// None when an escape is broken or the text holds a byte it should not.
std::optional<std::string> UnescapeName(std::string_view text);

// True when target, read from the folder of the link at path, names a
// place inside the bundle (lexically: absolute targets never do).
bool LinkStaysInside(std::string_view path, std::string_view target);

}  // namespace brevane::codesig
