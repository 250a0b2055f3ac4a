// Small Mach-O files for the tests, put together byte by byte: a code
// directory, a signature super blob, a thin Mach-O file with its load
// commands, and a universal file of thin ones.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brevane::codesig::testing {

using ByteString = std::string;

inline void PutBE32(ByteString& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

inline void PutLE32(ByteString& out, std::uint32_t v) {
  for (int shift = 0; shift <= 24; shift += 8) {
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

inline void SetBE32(ByteString& b, std::size_t at, std::uint32_t v) {
  ByteString four;
  PutBE32(four, v);
  b.replace(at, 4, four);
}

struct CodeDirectorySpec {
  std::string identifier = "app.brevane.engine";
  std::string team = "TEAM123456";
  std::uint32_t version = 0x20400;
  std::uint32_t flags = 0;
};

// A code directory of 88 header bytes followed by the identifier and the
// team, each zero-terminated; offsets 0 for empty texts.
inline ByteString CodeDirectory(const CodeDirectorySpec& spec) {
  ByteString cd;
  const std::uint32_t ident_at = 88;
  const std::uint32_t team_at =
      ident_at + static_cast<std::uint32_t>(spec.identifier.size()) + 1;
  const std::uint32_t length =
      team_at + static_cast<std::uint32_t>(spec.team.size()) + 1;
  PutBE32(cd, 0xFADE0C02);
  PutBE32(cd, length);
  PutBE32(cd, spec.version);
  PutBE32(cd, spec.flags);
  PutBE32(cd, length);  // hash offset: no hashes
  PutBE32(cd, spec.identifier.empty() ? 0 : ident_at);
  for (int i = 6; i < 12; ++i) PutBE32(cd, 0);  // slots, limit, hash kind...
  PutBE32(cd, spec.team.empty() ? 0 : team_at);
  cd.resize(ident_at, '\0');
  cd += spec.identifier;
  cd.push_back('\0');
  cd += spec.team;
  cd.push_back('\0');
  return cd;
}

// A super blob holding the given (slot type, blob) entries in order.
inline ByteString SuperBlob(
    const std::vector<std::pair<std::uint32_t, ByteString>>& entries) {
  ByteString head;
  ByteString body;
  const std::uint32_t start =
      12 + 8 * static_cast<std::uint32_t>(entries.size());
  for (const auto& [slot, blob] : entries) {
    PutBE32(head, slot);
    PutBE32(head, start + static_cast<std::uint32_t>(body.size()));
    body += blob;
  }
  ByteString out;
  PutBE32(out, 0xFADE0CC0);
  PutBE32(out, start + static_cast<std::uint32_t>(body.size()));
  PutBE32(out, static_cast<std::uint32_t>(entries.size()));
  return out + head + body;
}

inline ByteString Signature(const CodeDirectorySpec& spec = {}) {
  return SuperBlob({{0x10000, "requirements"}, {0, CodeDirectory(spec)}});
}

struct MachOSpec {
  bool is64 = true;
  bool big_endian = false;
  // The signature blob placed after the load commands; none when empty.
  ByteString signature;
  // Extra load commands (number, size, payload filling size - 8 bytes)
  // put before the signature command.
  int filler_commands = 2;
};

// A thin Mach-O file: header, filler commands, the signature command when
// there is a signature, some code bytes, the signature.
inline ByteString MachO(const MachOSpec& spec) {
  auto put = [&spec](ByteString& out, std::uint32_t v) {
    spec.big_endian ? PutBE32(out, v) : PutLE32(out, v);
  };
  const std::uint32_t header_size = spec.is64 ? 32 : 28;
  ByteString cmds;
  for (int i = 0; i < spec.filler_commands; ++i) {
    put(cmds, 0x19);  // a segment command, contents irrelevant here
    put(cmds, 24);
    cmds.append(16, 'x');
  }
  const bool signed_file = !spec.signature.empty();
  const std::uint32_t ncmds = spec.filler_commands + (signed_file ? 1 : 0);
  const std::uint32_t sizeofcmds =
      static_cast<std::uint32_t>(cmds.size()) + (signed_file ? 16 : 0);
  const std::uint32_t code_at = header_size + sizeofcmds;
  const ByteString code(40, '\xC3');
  const std::uint32_t sig_at =
      code_at + static_cast<std::uint32_t>(code.size());
  if (signed_file) {
    put(cmds, 29);
    put(cmds, 16);
    put(cmds, sig_at);
    put(cmds, static_cast<std::uint32_t>(spec.signature.size()));
  }
  ByteString out;
  put(out, spec.is64 ? 0xFEEDFACF : 0xFEEDFACE);
  put(out, 0x0100000C);  // CPU type
  put(out, 0);           // subtype
  put(out, 2);           // executable
  put(out, ncmds);
  put(out, sizeofcmds);
  put(out, 0);  // flags
  if (spec.is64) put(out, 0);
  return out + cmds + code + spec.signature;
}

// A universal file of the given thin files, each aligned to 16 bytes.
inline ByteString Universal(const std::vector<ByteString>& slices) {
  ByteString head;
  PutBE32(head, 0xCAFEBABE);
  PutBE32(head, static_cast<std::uint32_t>(slices.size()));
  std::size_t at = 8 + 20 * slices.size();
  ByteString body;
  for (const ByteString& slice : slices) {
    const std::size_t aligned = (at + body.size() + 15) / 16 * 16;
    body.append(aligned - at - body.size(), '\0');
    PutBE32(head, 0x0100000C);
    PutBE32(head, 0);
    PutBE32(head, static_cast<std::uint32_t>(aligned));
    PutBE32(head, static_cast<std::uint32_t>(slice.size()));
    PutBE32(head, 4);
    body += slice;
  }
  return head + body;
}

}  // namespace brevane::codesig::testing
