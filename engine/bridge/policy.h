// Thread and process scheduling policies: how hard a scan may press on the
// CPU and the disks.
//
// Linux applies CPU niceness and disk I/O priority per thread, so the
// thread-wide settings here change only the calling thread; the
// process-wide ones walk every thread of the process.
#pragma once

#include "errors/error.h"

namespace brevane::bridge {

// The quality-of-service class of a lister thread.
using QoS = int;
inline constexpr QoS kQoSUserInitiated = 0;
inline constexpr QoS kQoSUtility = 1;
inline constexpr QoS kQoSBackground = 2;

// Disk I/O policies, numbered as the engine's callers name them.
inline constexpr int kIOPolicyDefault = 0;
inline constexpr int kIOPolicyImportant = 1;
inline constexpr int kIOPolicyThrottle = 3;
inline constexpr int kIOPolicyUtility = 4;
inline constexpr int kIOPolicyStandard = 5;

// Sets the calling thread's CPU niceness for the class (user-initiated 0,
// utility 10, background 19; never below the process's own niceness, so a
// scan started under `nice` stays there). The outcome is not reported.
void SetThreadQoS(QoS qos);

// Sets the calling thread's disk I/O priority: throttle the idle class,
// utility best-effort level 7, standard best-effort 4, important
// best-effort 0. Policy 0 does nothing and makes no system call.
Status SetThreadIOPolicy(int policy);

// Takes every thread of the process out of the background (niceness 0)
// and sets its disk I/O priority for the policy. Lowering niceness needs
// privilege, so this may fail for an ordinary user; the first failure is
// returned and the rest is still tried.
Status LeaveBackground(int policy);

struct BackgroundFacts {
  int background = 0;  // the process's niceness when positive, else 0
  int io_policy = 0;   // the process's disk I/O priority as a policy number
};
BackgroundFacts BackgroundState();

// Reads of cloud placeholder files never download on Linux: nothing to do.
Status DisableDatalessMaterialization();

// The native calls behind them: 0 or an error number.
int bv_set_qos(QoS qos);
int bv_thread_iopolicy(int policy);
int bv_leave_background(int policy);
void bv_background_state(int* background, int* io_policy);
int bv_disable_dataless();

}  // namespace brevane::bridge
