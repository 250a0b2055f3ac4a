// The block cache's thread that decodes ahead of its reader: a reader that
// copies a whole index spends about a third of its time decoding, and the
// blocks it needs next are known well before it reads them.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bvx/block_cache.h"
#include "threads/start.h"

namespace brevane::bvx {

namespace {

// Blocks decoded and not yet taken, at most: about 200 KB of records. The
// reader takes a block in the time the thread decodes two or three, so a
// few ahead keep it supplied; more would only fault in fresh memory.
constexpr std::size_t kAheadBlocks = 8;

// Asks on top of the stack that a block the reader decoded itself is
// looked for in: an ask for it sits near the top when the reader got there
// first, and further down it is rare enough to be decoded twice.
constexpr std::size_t kAsksSearched = 16;

}  // namespace

struct BlockCache::Ahead {
  explicit Ahead(const Index& ix) : index(ix) {}

  struct ask {
    std::uint32_t block;
    std::uint64_t ticket;
  };
  struct decodedBlock {
    std::uint32_t block;
    std::uint64_t ticket;
    std::unique_ptr<Block> records;
  };

  // Read by the thread only while it decodes; the cache waits for the
  // decoding under way to end before it goes.
  const Index& index;
  std::mutex mu;
  std::condition_variable wake;     // an ask, room, or the stop
  std::condition_variable decoded;  // a decoding ended
  // A stack: tickets rise from the bottom, and the top is decoded first.
  std::vector<ask> asked;
  std::vector<decodedBlock> ready;
  std::vector<std::unique_ptr<Block>> spare;
  std::uint64_t tickets = 0;
  bool decoding = false;
  bool stop = false;
  std::thread thread;
};

void BlockCache::RunAhead(const std::shared_ptr<Ahead>& a) {
  std::unique_lock lock(a->mu);
  for (;;) {
    a->wake.wait(lock, [&] {
      return a->stop || (!a->asked.empty() && a->ready.size() < kAheadBlocks);
    });
    if (a->stop) return;
    const Ahead::ask next = a->asked.back();
    a->asked.pop_back();
    auto same =
        std::ranges::find(a->ready, next.block, &Ahead::decodedBlock::block);
    if (same != a->ready.end()) {
      // Kept for the earlier ask, the later one having passed by.
      same->ticket = std::min(same->ticket, next.ticket);
      continue;
    }
    std::unique_ptr<Block> block;
    if (!a->spare.empty()) {
      block = std::move(a->spare.back());
      a->spare.pop_back();
    }
    a->decoding = true;
    lock.unlock();
    if (!block) block = std::make_unique<Block>();
    Decode(a->index, next.block, *block);
    lock.lock();
    a->decoding = false;
    if (a->stop) {
      a->decoded.notify_all();
      return;
    }
    a->ready.push_back({next.block, next.ticket, std::move(block)});
    a->decoded.notify_all();
  }
}

bool BlockCache::StartAhead() {
  if (ahead_) return true;
  auto a = std::make_shared<Ahead>(index_);
  a->spare = std::move(spare_);
  spare_.clear();
  auto started = threads::Start("index blocks ahead", [a] { RunAhead(a); });
  if (!started) {
    spare_ = std::move(a->spare);
    return false;
  }
  a->thread = std::move(*started);
  ahead_ = std::move(a);
  return true;
}

BlockCache::~BlockCache() {
  if (!ahead_) return;
  std::thread t;
  {
    std::unique_lock lock(ahead_->mu);
    ahead_->stop = true;
    ahead_->decoded.wait(lock, [&] { return !ahead_->decoding; });
    t = std::move(ahead_->thread);
  }
  ahead_->wake.notify_all();
  threads::LetEnd(std::move(t));
}

std::uint64_t BlockCache::Want(NodeID first, std::uint32_t count) {
  if (!ahead_ || count == 0 || first >= index_.Len()) return 0;
  const std::uint64_t end =
      std::min<std::uint64_t>(std::uint64_t{first} + count, index_.Len());
  const auto low = static_cast<std::uint32_t>(first / kNodesPerBlock);
  const auto high = static_cast<std::uint32_t>((end - 1) / kNodesPerBlock);
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(ahead_->mu);
    ticket = ++ahead_->tickets;
    // The first block is read first, so it goes on top; blocks the reader
    // keeps now are most likely still kept when it comes to them.
    for (std::uint32_t b = high + 1; b-- > low;) {
      if (b < blocks_.size() && blocks_[b]) continue;
      ahead_->asked.push_back({b, ticket});
    }
  }
  ahead_->wake.notify_one();
  return ticket;
}

void BlockCache::Reached(std::uint64_t ticket) {
  if (!ahead_) return;
  {
    std::lock_guard lock(ahead_->mu);
    std::vector<Ahead::ask>& asked = ahead_->asked;
    while (!asked.empty() && asked.back().ticket > ticket) asked.pop_back();
    std::vector<Ahead::decodedBlock>& ready = ahead_->ready;
    for (std::size_t i = ready.size(); i-- > 0;) {
      if (ready[i].ticket <= ticket) continue;
      ahead_->spare.push_back(std::move(ready[i].records));
      ready[i] = std::move(ready.back());
      ready.pop_back();
    }
  }
  ahead_->wake.notify_one();
}

std::unique_ptr<BlockCache::Block> BlockCache::Fetch(std::uint32_t b,
                                                     bool& decoded) {
  decoded = false;
  std::unique_ptr<Block> block;
  if (ahead_) {
    {
      std::lock_guard lock(ahead_->mu);
      std::vector<Ahead::decodedBlock>& ready = ahead_->ready;
      auto it = std::ranges::find(ready, b, &Ahead::decodedBlock::block);
      if (it != ready.end()) {
        block = std::move(it->records);
        *it = std::move(ready.back());
        ready.pop_back();
        decoded = true;
        ++taken_ahead_;
      } else {
        // Decoded here after all: not again over there.
        std::vector<Ahead::ask>& asked = ahead_->asked;
        const std::size_t from =
            asked.size() > kAsksSearched ? asked.size() - kAsksSearched : 0;
        for (std::size_t i = asked.size(); i-- > from;) {
          if (asked[i].block == b) {
            asked.erase(asked.begin() + static_cast<std::ptrdiff_t>(i));
          }
        }
        if (!ahead_->spare.empty()) {
          block = std::move(ahead_->spare.back());
          ahead_->spare.pop_back();
        }
      }
    }
    if (decoded) ahead_->wake.notify_one();
  } else if (!spare_.empty()) {
    block = std::move(spare_.back());
    spare_.pop_back();
  }
  if (!block) block = std::make_unique<Block>();
  return block;
}

void BlockCache::Spare(std::unique_ptr<Block> block) {
  if (!ahead_) {
    spare_.push_back(std::move(block));
    return;
  }
  std::lock_guard lock(ahead_->mu);
  ahead_->spare.push_back(std::move(block));
}

bool BlockCache::WaitAheadForTesting(NodeID id,
                                     std::chrono::milliseconds limit) {
  if (!ahead_) return false;
  const std::uint32_t b = id / kNodesPerBlock;
  std::unique_lock lock(ahead_->mu);
  return ahead_->decoded.wait_for(lock, limit, [&] {
    return std::ranges::find(ahead_->ready, b, &Ahead::decodedBlock::block) !=
           ahead_->ready.end();
  });
}

}  // namespace brevane::bvx
