// The last-known table, <store>/known/last-known.json: for each privacy-
// protected folder, the newest sizes any saved index measured, with its
// large subfolders, so that a size outlives the index that measured it.
// Shared by every root and process: each read-modify-write runs under an
// exclusive flock on <store>/known/lock; readers take no lock and see a
// whole file, as it is replaced by rename (temporaries ".last-known-*").
// The file's existence also marks that the one-time seeding has run.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "carry/entry.h"
#include "errors/error.h"

namespace brevane::carry {

// <store>/known/last-known.json.
std::string KnownFile(const std::string& store_dir);

// The table's entries; none when the file is missing.
Result<std::vector<Entry>> ReadKnown(const std::string& store_dir);

// Puts fresh measurements into the table: per folder, the fresh top entry
// measured last replaces the table's entries at and below that folder,
// unless the table measured it later. Writes only when the bytes change.
Status MergeKnown(const std::string& store_dir,
                  const std::vector<Entry>& fresh);

// The table file exists.
bool Seeded(const std::string& store_dir);
// Writes the empty table when there is none yet, under the lock.
Status MarkSeeded(const std::string& store_dir);

// Takes the table's lock, waiting as long as it takes; the returned action
// releases it.
using Unlock = std::function<void()>;
Result<Unlock> lockKnown(const std::string& store_dir);

// Replaces the table with the bytes, removing the temporary files of
// killed writers first. The caller holds the table's lock.
Status writeKnown(const std::string& store_dir, std::string_view bytes);

// Removes the temporary files that killed writers of the table left, under
// the table's lock (waiting for it as writers do). Makes no folder.
void SweepKnownTemps(const std::string& store_dir);

}  // namespace brevane::carry
