#include "store/index_probe.h"

#include "bvx/reader.h"

namespace brevane::store {

Result<IndexFacts> ProbeIndex(const std::string& path) {
  auto index = bvx::Index::Open(path);
  if (!index) return std::unexpected(index.error());
  if (auto records = index->CheckRecords(); !records) {
    (void)index->Close();
    return std::unexpected(records.error());
  }
  const bvx::Meta& meta = index->HeaderMeta();
  IndexFacts facts;
  facts.Root = std::string(bvx::AsText(index->Root()));
  facts.Volume = meta.VolumeUUID;
  facts.Created = meta.Created;
  facts.Nodes = index->Len();
  (void)index->Close();
  return facts;
}

}  // namespace brevane::store
