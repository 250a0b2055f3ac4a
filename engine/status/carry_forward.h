// After a saved scan publishes its index: carry the sizes of the folders
// it did not read into carried.json beside it, and bring the store's
// last-known table of the protected folders up to date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bvx/reader.h"
#include "carry/compute.h"
#include "carry/entry.h"
#include "errors/error.h"

namespace brevane::status {

// Runs after publication and before older generations are pruned. The
// index is already in force whatever this returns; the caller prints the
// error as "brevane: carried sizes: ..." and goes on. Errors of the
// last-known table are printed here and never returned. unread: the
// index's unread folders as its writer reported them (carry::Compute), or
// null.
Status carryForward(const std::string& index_path, const std::string& store_dir,
                    const std::vector<bvx::NodeID>* unread = nullptr);

// Why a scan left a folder unread, for the carried sizes: unreadable,
// privacy-protected (needs Full Disk Access) or cloud; empty for every
// other exclusion (--exclude, the store's own folders).
carry::ReasonFn carryReason(const std::string& home);

// The protected folders the last-known table keeps, joined to home.
std::vector<std::string> knownPaths(const std::string& home);

// Seeds the table once from every saved index, merges what the given
// indexes (null ones skipped) and every listed index measured, and returns
// the table as read back.
std::vector<carry::Entry> updateKnown(
    const std::string& store_dir, const std::string& home,
    const std::vector<const bvx::Index*>& given);

}  // namespace brevane::status
