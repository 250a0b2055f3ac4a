/*
 * Builds the list of folders that can be freed and decides which of them have to be probed first.
 * freeCandidates produces ready caches and unprobed worktrees and node_modules folders; freeList
 * passes both to probeInOrder, which sends the folders to probeBatch, largest first, until the
 * list is settled or the deadline has passed. Probes run on detached threads and may outlast the
 * call, so what they use is held by shared pointers or copied. A candidate without a full answer
 * goes through MarkUnfinished, which clears both flags and sets the text to show instead.
 */
#include "report/free_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "bvx/types.h"
#include "cli/shell_quote.h"
#include "report/labels.h"
#include "report/wumps.h"
#include "threads/start.h"

namespace brevane::report {
namespace {

// The key finds the folders in the pattern statistics, kind ends up in Win::Kind, where ProbeOne
// and the choice of method test for "worktree", and limit caps how many folders become candidates.
struct PatternRule {
  std::string_view key;
  std::string_view kind;
  std::size_t limit;
  std::string_view what;
};

constexpr PatternRule kPatterns[] = {
    {"git_worktrees", "worktree", 8, "git worktree"},
    {"node_modules", "node_modules", 5, "npm packages"},
};

// The sort is stable, so candidates of equal size stay in the order given: from freeCandidates,
// worktrees ahead of node_modules folders.
void SortBySize(std::vector<Win>& wins) {
  std::stable_sort(wins.begin(), wins.end(), [](const Win& a, const Win& b) {
    return a.Exclusive > b.Exclusive;
  });
}

void MarkUnfinished(Win& w) {
  w.Checked = false;
  w.Safe = false;
  w.Safety = unfinishedCheck(w.Path);
}

// What one batch's probes share with the batch, which may return before
// they end: the slots outlive it.
struct BatchState {
  // Guards the slots, the done flags and the counter. The flags need it even at different indexes,
  // because the elements of a vector<bool> can share a byte.
  std::mutex mu;
  std::condition_variable all_done;
  std::vector<Win> slots;
  std::vector<bool> done;
  std::size_t finished = 0;
};

Win ProbeOne(const bvx::Context& ctx, Win w,
             std::span<const bridge::Process> processes, bool known,
             const FreeProbes& probes) {
  const bool worktree = w.Kind == "worktree";
  Safety s =
      probes.probe(ctx, w.Path, worktree ? std::uint64_t{bvx::kFlagGitFile} : 0,
                   processes, known);
  // Without a process list nothing counts as checked. A worktree also needs an answer from git,
  // while a node_modules folder does without one unless git timed out.
  w.Checked =
      s.ProcsKnown && (s.GitKnown || !worktree) && s.GitSkipped != "timed out";
  // Decided before GitSkipped may be cleared below, so that clearing changes only the wording of
  // the clause and not the verdict.
  w.Safe = w.Checked && s.Clean();
  // A node_modules folder is never a repository of its own: that it is not
  // one says nothing about its safety, so the clause leaves it out.
  if (!worktree && s.GitSkipped == kNotARepository) s.GitSkipped.clear();
  if (w.Checked) w.Safety = s.clause();
  return w;
}

}  // namespace

std::string unfinishedCheck(std::string_view path) {
  return fmt::format(
      "the checks did not finish in time; run brevane explain {} before "
      "deciding",
      cli::ShellQuote(path));
}

FreeCandidates freeCandidates(std::span<const Root> all_roots,
                              std::span<const Root> outer_roots,
                              std::string_view home,
                              std::string_view build_cache,
                              std::string_view module_cache) {
  FreeCandidates out;
  const std::vector<NamedPath> paths =
      DefaultNamedPaths(home, build_cache, module_cache);
  for (const NamedWump& w : NamedWumps(all_roots, paths)) {
    auto [method, known] = Reclaim(w.Name);
    // A cache needs a known way to clear it, a finished index and a size; lacking one of them, it
    // is dropped without notice.
    if (!known || w.State != "indexed" || !w.Exclusive) continue;
    Win win;
    win.Path = w.Path;
    win.What = method.What;
    win.Kind = "cache";
    win.Exclusive = *w.Exclusive;
    win.Method = method.Method;
    win.Safety = method.Note;
    win.Checked = true;
    win.Safe = true;
    out.Caches.push_back(std::move(win));
  }
  auto patterns = PatternWumps(outer_roots);
  if (!patterns) return out;
  for (const PatternRule& rule : kPatterns) {
    auto it = patterns->find(std::string(rule.key));
    if (it == patterns->end()) continue;
    std::vector<WumpDir> top = it->second.Top;
    // Sorting comes before the cut, so the limit keeps the largest folders: of 12 worktrees, the 8
    // largest remain.
    std::stable_sort(top.begin(), top.end(),
                     [](const WumpDir& a, const WumpDir& b) {
                       return a.Exclusive > b.Exclusive;
                     });
    const std::size_t n = std::min(rule.limit, top.size());
    for (std::size_t i = 0; i < n; ++i) {
      Win win;
      win.Path = top[i].Path;
      win.What = std::string(rule.what);
      win.Kind = std::string(rule.kind);
      win.Exclusive = top[i].Exclusive;
      win.Method =
          rule.kind == "worktree"
              ? fmt::format("git worktree remove {} (from its main repository)",
                            cli::ShellQuote(win.Path))
              : "delete the folder; the next install restores it";
      out.Probe.push_back(std::move(win));
    }
  }
  return out;
}

std::vector<Win> probeBatch(
    const std::shared_ptr<bvx::Context>& ctx, std::span<const Win> batch,
    const std::shared_ptr<const std::vector<bridge::Process>>& processes,
    bool known, const FreeProbes& probes) {
  auto state = std::make_shared<BatchState>();
  state->slots.assign(batch.begin(), batch.end());
  state->done.assign(batch.size(), false);
  // The caller's probes are only borrowed by reference and may be gone while a late thread still
  // runs, so the threads share a copy.
  auto shared_probes = std::make_shared<FreeProbes>(probes);
  std::size_t started = 0;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    Win candidate = batch[i];
    Status st = threads::Detach(
        "free list probe", [state, ctx, processes, known, shared_probes, i,
                            candidate = std::move(candidate)]() mutable {
          // The probe runs before the lock is taken; holding the lock here would make the batch
          // run one probe at a time.
          Win w = ProbeOne(*ctx, std::move(candidate), *processes, known,
                           *shared_probes);
          std::lock_guard lock(state->mu);
          state->slots[i] = std::move(w);
          state->done[i] = true;
          ++state->finished;
          state->all_done.notify_all();
        });
    // A probe that could not start stays undone and so unchecked.
    if (st) ++started;
  }
  std::unique_lock lock(state->mu);
  // Only probes that started are waited for, so a batch in which none could start returns at once.
  state->all_done.wait_until(lock, ctx->deadline(), [&] {
    return state->finished >= started || ctx->cancelled();
  });
  std::vector<Win> out;
  out.reserve(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // The lock is still held here, so a late probe cannot write its slot while the results are
    // copied out.
    Win w = state->done[i] ? state->slots[i] : batch[i];
    if (!state->done[i] || !w.Checked) MarkUnfinished(w);
    out.push_back(std::move(w));
  }
  return out;
}

// Returns before reading the process list when there are no candidates. Otherwise the list is read
// once and shared by the batches; if that read fails, known is false and no candidate can end up
// checked.
std::vector<Win> probeInOrder(std::span<const Win> caches,
                              std::span<const Win> candidates,
                              std::chrono::nanoseconds deadline,
                              const FreeProbes& probes) {
  std::vector<Win> result(caches.begin(), caches.end());
  if (candidates.empty()) return result;
  std::vector<Win> remaining(candidates.begin(), candidates.end());
  SortBySize(remaining);
  // A day is far beyond any useful deadline and keeps the sum in range.
  deadline =
      std::min<std::chrono::nanoseconds>(deadline, std::chrono::hours(24));
  auto ctx =
      std::make_shared<bvx::Context>(bvx::Context::Clock::now() + deadline);
  auto listed = probes.processes();
  const bool known = listed.has_value();
  auto processes = std::make_shared<const std::vector<bridge::Process>>(
      known ? std::move(*listed) : std::vector<bridge::Process>{});
  std::size_t next = 0;
  while (next < remaining.size()) {
    // Picks are recomputed after each batch, since a candidate that failed its probe leaves room
    // for a smaller one. With picks of 50, 40, 30, 20 and 10 MiB and a next candidate of 25 MiB, j
    // is 3 and at most two more are probed.
    const std::vector<Win> picks = PickWins(result, kFreeWins);
    std::size_t j = 0;
    for (const Win& p : picks) {
      if (p.Exclusive >= remaining[next].Exclusive) ++j;
    }
    if (j >= static_cast<std::size_t>(kFreeWins)) break;
    // Err() is false once the context has ended, so this branch runs after the deadline or a
    // cancel and adds the remaining candidates unprobed.
    if (!ctx->Err()) {
      for (; next < remaining.size(); ++next) {
        Win w = remaining[next];
        MarkUnfinished(w);
        result.push_back(std::move(w));
      }
      break;
    }
    // At least 1, because next is below the size and j below kFreeWins here, so the loop always
    // advances.
    const std::size_t n =
        std::min({remaining.size() - next,
                  static_cast<std::size_t>(kFreeWins) - j, kProbeBatch});
    std::vector<Win> decided =
        probeBatch(ctx, std::span<const Win>(remaining).subspan(next, n),
                   processes, known, probes);
    for (Win& w : decided) result.push_back(std::move(w));
    next += n;
  }
  // Stops the git commands of probes that are still running.
  ctx->Cancel();
  return result;
}

FreeList freeList(std::span<const Win> caches, std::span<const Win> candidates,
                  std::chrono::nanoseconds deadline, const FreeProbes& probes) {
  const std::vector<Win> all =
      probeInOrder(caches, candidates, deadline, probes);
  FreeList out;
  out.Wins = PickWins(all, kFreeWins);
  // With an empty list the threshold is 0, so an unchecked candidate of any size above zero
  // counts. One exactly as large as the last win does not.
  const std::uint64_t last = out.Wins.empty() ? 0 : out.Wins.back().Exclusive;
  for (const Win& w : all) {
    if (w.Checked || w.Exclusive <= last) continue;
    const bool listed =
        std::any_of(out.Wins.begin(), out.Wins.end(),
                    [&](const Win& p) { return p.Path == w.Path; });
    if (!listed) ++out.Unchecked;
  }
  return out;
}

}  // namespace brevane::report
