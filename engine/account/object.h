// One shared object of a scan as the table hands it out.
#pragma once

#include <cstdint>
#include <string>

#include "account/key.h"
#include "tree/tree.h"

namespace brevane::account {

// Object flag bits. The low two bits hold the kind.
inline constexpr std::uint32_t kFlagKindMask = 0x03;
// The exclusive size at the LCA and its ancestors is an estimate.
inline constexpr std::uint32_t kFlagApprox = 0x04;
// The private bytes are exclusive to no folder.
inline constexpr std::uint32_t kFlagIneligible = 0x08;
// A hard-linked file that also shares some of its blocks.
inline constexpr std::uint32_t kFlagPartial = 0x10;
// A clone first met by an incremental scan.
inline constexpr std::uint32_t kFlagIncrementalNew = 0x20;

// The reference whose folder is charged the object's attributed bytes.
struct Owner {
  tree::NodeID Dir = 0;
  std::string Name;  // empty for references re-added from a previous index
  bool operator==(const Owner&) const = default;
};

struct Object {
  std::uint32_t ID = 0;  // 0-based, in order of first sight
  account::Key Key;
  std::uint8_t Kind = 0;
  std::uint64_t Alloc = 0;    // largest of any reference
  std::uint64_t Logical = 0;  // largest of any reference
  std::uint64_t Private = 0;  // largest private byte count of any reference
  account::Owner Owner;
  tree::NodeID LCA = 0;  // lowest common ancestor of the referencing folders
  std::uint32_t Refs = 0;
  std::uint32_t LinkCount = 0;  // largest reported
  std::uint32_t Flags = 0;

  bool Partial() const { return (Flags & kFlagPartial) != 0; }
  bool Ineligible() const { return (Flags & kFlagIneligible) != 0; }
  bool Approx() const { return (Flags & kFlagApprox) != 0; }
  bool operator==(const Object&) const = default;
};

}  // namespace brevane::account
