// Turning the scan's tree into index records: the breadth-first numbering
// with sorted child runs that the index format requires, the mapping of
// the walk's flag bits to the index's, and each directory's Dir record
// with its large-file rows and other-files totals.
//
// The index id of a node is kept in the tree's scratch slot, so every
// later step of the write (wump summaries, owners and references of shared
// objects, the sidecar's timed-out folders) reads it with Scratch.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "bvx/types.h"
#include "errors/error.h"
#include "large/row.h"
#include "scan/index_input.h"
#include "tree/tree.h"

namespace brevane::scan {

// The index flag bits of a node with these tree flag bits; bits without an
// index counterpart (complete, direct-set) are dropped.
std::uint64_t dirFlags(std::uint16_t tree_flags);

// The children of id sorted by subtree allocated bytes descending, then by
// name bytes ascending: the order of a child run in the index.
std::vector<tree::NodeID> sortedChildren(const tree::Tree& t, tree::NodeID id);

// Numbers the nodes breadth-first from root with sorted child runs, stores
// each node's position as its scratch value and returns the nodes in that
// order. Every node must be complete.
std::vector<tree::NodeID> numberNodes(tree::Tree& t, tree::NodeID root);

// True when a proper ancestor of id has any of the mask's flag bits.
bool ancestorFlag(const tree::Tree& t, tree::NodeID id, std::uint16_t mask);

// The bytes the rows take in an index record.
std::uint64_t largeEncodingBytes(std::span<const bvx::LargeFile> rows);

// The Dir record of node id, its large-file rows taken from the candidate
// store into rows (which the record's views point into: keep rows alive
// while the record is used). Fails with "scan result is closed" without a
// candidate store, or with the store's error.
Result<bvx::Dir> Directory(const IndexInput& in, tree::NodeID id,
                           std::vector<large::Row>& rows);
// The same record without its large files: everything the tree holds, with
// OtherFiles and Large left empty; no candidate store is read.
bvx::Dir DirectoryTotals(const tree::Tree& t, tree::NodeID id);

// Builds the Dir record of every node in order, counts its large files
// into the stats (LargeFiles, LargeFileBytes) and hands it to add; stops at
// the first error.
Status eachDirectory(const IndexInput& in, std::span<const tree::NodeID> order,
                     const std::function<Status(const bvx::Dir&)>& add);

// The per-pattern summaries of the wump folders ("node_modules",
// "claude_worktrees", "git_worktrees", "git_repos"); needs the index ids.
bvx::Wumps wumps(const tree::Tree& t);

}  // namespace brevane::scan
