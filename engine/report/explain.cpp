/*
 * Explains one folder of an index in three stages: sizes, flags and largest rows are read on the
 * calling thread, three probe threads fill in the rest, and the verdict is built from the merged
 * result. The threads share one context, which carries the deadline, and one mutex, which guards
 * their writes to the result. Safety and SharedIncomplete read the probe records, so they give a
 * full answer only after the threads are joined.
 */
#include "report/explain.h"

#include <sys/stat.h>

#include <mutex>
#include <thread>

#include "bridge/volume.h"
#include "files/temp_file.h"
#include "report/roots.h"

namespace brevane::report {

report::Safety ExplainResult::Safety() const {
  report::Safety s;
  s.Probed = true;
  s.Processes = static_cast<std::int64_t>(Processes.size());
  auto procs = Probes.find("processes");
  // A list that arrived late still sets the count above, but the figure is known only when a
  // record exists with no skip, timeout or error.
  s.ProcsKnown = procs != Probes.end() && procs->second.skipped.empty() &&
                 !procs->second.timed_out && procs->second.error.empty();
  if (Git) {
    CopyGit(*Git, s);
  } else if (auto git = Probes.find("git"); git != Probes.end()) {
    // Without facts the first matching reason wins; the error text itself stays in the probe
    // record and only "failed" is passed on.
    if (!git->second.skipped.empty()) {
      s.GitSkipped = git->second.skipped;
    } else if (git->second.timed_out) {
      s.GitSkipped = "timed out";
    } else if (!git->second.error.empty()) {
      s.GitSkipped = "failed";
    }
  }
  return s;
}

bool ExplainResult::SharedIncomplete() const {
  auto it = Probes.find("shared_with");
  return it != Probes.end() &&
         (it->second.timed_out || !it->second.error.empty());
}

ExplainResult Explain(const bvx::Context& parent, const ExplainInput& in,
                      const ExplainProbes& probes) {
  ExplainResult r;
  r.Path = in.Path;
  auto dir = in.Index->Node(in.Node);
  if (!dir) {
    r.Probes["index"].error = dir.error().message();
    return r;
  }
  r.Attributed = dir->Sub.Alloc;
  r.Naive = dir->SubNaive;
  r.Exclusive = dir->SubExclusive;
  r.Files = dir->Sub.Files;
  r.Dirs = dir->Sub.Dirs;
  r.Flags = dir->Flags;
  r.Approx = (dir->Flags & bvx::kFlagExclusiveApprox) != 0;
  if (auto rows = Rows(*in.Index, in.Node, 8, 0))
    r.Rows = std::move(rows->Rows);

  // The earlier limit wins: a caller with 1 s left cuts the default 1.5 s to 1 s.
  const auto deadline =
      std::min(parent.deadline(),
               bvx::Context::Clock::now() +
                   std::chrono::duration_cast<bvx::Context::Clock::duration>(
                       in.Deadline));
  bvx::Context ctx(deadline);
  if (parent.cancelled()) ctx.Cancel();
  std::mutex mu;

  std::thread shared([&] {
    // The query runs before the lock is taken, so a slow one does not hold up the other probes.
    auto found = in.Index->SharedWith(ctx, in.Node);
    std::lock_guard lock(mu);
    Probe& p = r.Probes["shared_with"];
    if (!found) {
      p.error = found.error().message();
      return;
    }
    for (const bvx::SharedGroup& g : found->Groups) {
      auto path = NodePath(*in.Index, in.RootPath, g.Node);
      if (!path) continue;
      r.SharedWith.push_back({*path, g.Direct, g.Bytes, g.Refs});
    }
    r.SharedPlaces = found->GroupCount;
    r.SharedElsewhere = found->SharedBytes;
    r.SharedElsewhereObjects = found->SharedObjectCount;
    p.timed_out = found->CutShort;
  });
  std::thread git([&] {
    Probe p;
    std::optional<report::Git> facts;
    // The file system check comes first, so its reason is reported even for a repository. The
    // flags are read below without the lock because no thread writes them.
    if (std::string why = skipFS(in.Path); !why.empty()) {
      p.skipped = why;
    } else if (r.Flags & (bvx::kFlagGitFile | bvx::kFlagGitDir)) {
      auto g = probes.gitFacts(ctx, in.Path);
      if (g) {
        facts = std::move(*g);
      } else if (bvx::IsContextError(g.error())) {
        p.timed_out = true;
      } else {
        p.error = g.error().message();
      }
    } else {
      p.skipped = kNotARepository;
    }
    std::lock_guard lock(mu);
    r.Probes["git"] = p;
    r.Git = std::move(facts);
  });
  std::thread procs([&] {
    auto list = probes.processesUnder(in.Path);
    // The git probe's child works inside the folder while this runs, and
    // so does the engine when started there: neither is the user's work.
    if (list) bridge::LeaveOutOwn(*list);
    // The process listing takes no context, so lateness is checked afterwards: ctx.Err() tests
    // true while time remains, and a late list is kept but marked.
    const bool late = !ctx.Err();
    std::lock_guard lock(mu);
    Probe& p = r.Probes["processes"];
    if (!list) {
      p.error = list.error().message();
      return;
    }
    r.Processes = std::move(*list);
    p.timed_out = late;
  });
  // All three must be joined before the code below, which reads r without the lock.
  shared.join();
  git.join();
  procs.join();
  ctx.Cancel();

  VerdictInput v;
  v.Path = in.Path;
  v.Attributed = r.Attributed;
  v.Naive = r.Naive;
  v.Exclusive = r.Exclusive;
  v.Approx = r.Approx;
  v.SharedWith = r.SharedWith;
  v.SharedElsewhere = r.SharedElsewhere;
  v.Incomplete = r.SharedIncomplete();
  v.SharedPlaces = r.SharedPlaces;
  v.SharedUnreadable = !r.Probes["shared_with"].error.empty();
  v.Snapshots = in.Snapshots;
  v.FsType = in.FsType;
  v.Safety = r.Safety();
  v.Units = in.Units;
  v.Home = in.Home;
  r.Verdict = Verdict(v);
  return r;
}

std::string approxReason(const std::string& root) {
  struct stat st;
  std::string mount;
  if (::stat(root.c_str(), &st) == 0) {
    if (auto table = files::ReadFile("/proc/self/mountinfo")) {
      const auto mounts = bridge::ParseMountInfo(*table);
      if (const bridge::MountEntry* m = bridge::FindMount(
              mounts, static_cast<std::uint64_t>(st.st_dev), root)) {
        mount = m->mount_point;
      }
    }
  }
  // For an index rooted at /home/u on a volume mounted at /home the first text applies; when the
  // root is the mount point, or no mount was found, the second does.
  if (!mount.empty() && mount != root) {
    return "the index root " + root +
           " is not the volume root, so clone copies outside it are not "
           "seen; partial clones count only their private bytes";
  }
  return "partial clones count only their private bytes, or a directory or "
         "entry could not be read";
}

}  // namespace brevane::report
