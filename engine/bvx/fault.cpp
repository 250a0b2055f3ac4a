#include "bvx/fault.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace brevane::bvx {
namespace {

// Everything the handler touches is plain thread-local or lock-free data,
// so it stays async-signal-safe.
thread_local sigjmp_buf* t_jump = nullptr;
thread_local Fault t_fault;
thread_local int t_zero_fill = 0;  // live ZeroFillScopes
thread_local Fault t_zero_fault;   // first fault papered over

constexpr int kSlots = 4096;
std::atomic<std::uintptr_t> g_start[kSlots];
std::atomic<std::uintptr_t> g_end[kSlots];
std::atomic<std::uintptr_t> g_lost_addr[kSlots];
std::atomic<int> g_lost_signo[kSlots];
std::atomic<int> g_losses{0};
std::uintptr_t g_page = 4096;

struct sigaction g_prev_bus;
struct sigaction g_prev_segv;

// The registry slot of the mapping holding addr, or -1.
int SlotOf(std::uintptr_t addr) {
  for (int i = 0; i < kSlots; ++i) {
    std::uintptr_t s = g_start[i].load(std::memory_order_acquire);
    if (s == 0 || addr < s) continue;
    if (addr < g_end[i].load(std::memory_order_acquire)) return i;
  }
  return -1;
}

// Replaces the lost page at addr with zeros and marks its mapping lost.
bool PatchPage(int slot, int sig, std::uintptr_t addr) {
  void* page = reinterpret_cast<void*>(addr & ~(g_page - 1));
  void* p = ::mmap(page, g_page, PROT_READ,
                   MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  std::uintptr_t none = 0;
  if (g_lost_addr[slot].compare_exchange_strong(none, addr)) {
    g_lost_signo[slot].store(sig, std::memory_order_release);
  }
  g_losses.fetch_add(1, std::memory_order_release);
  if (t_zero_fault.signo == 0) t_zero_fault = {sig, addr};
  return true;
}

// Hands a fault that is not ours to whoever handled it before.
void Chain(int sig, siginfo_t* info, void* context) {
  const struct sigaction& prev = sig == SIGBUS ? g_prev_bus : g_prev_segv;
  if (prev.sa_flags & SA_SIGINFO) {
    if (prev.sa_sigaction != nullptr) prev.sa_sigaction(sig, info, context);
    return;
  }
  if (prev.sa_handler == SIG_DFL || prev.sa_handler == SIG_IGN) {
    // Returning re-runs the faulting instruction, which now takes the
    // default action; a signal sent by kill() is raised again instead.
    ::signal(sig, SIG_DFL);
    if (info->si_code <= 0) ::raise(sig);
    return;
  }
  prev.sa_handler(sig);
}

void OnFault(int sig, siginfo_t* info, void* context) {
  const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const bool fault = info->si_code > 0;  // not sent by kill()
  if (fault && t_jump != nullptr && (sig == SIGBUS || SlotOf(addr) >= 0)) {
    t_fault.signo = sig;
    t_fault.address = addr;
    siglongjmp(*t_jump, 1);
  }
  if (fault && t_zero_fill > 0) {
    int slot = SlotOf(addr);
    if (slot >= 0 && PatchPage(slot, sig, addr)) return;  // read runs on
  }
  Chain(sig, info, context);
}

// Installed once, at the first trapped call. Handlers installed before it
// (AddressSanitizer's, libFuzzer's, a crash reporter's) keep every fault
// that is not ours; a handler installed after it replaces the trap.
bool InstallHandlers() {
  if (long page = ::sysconf(_SC_PAGESIZE); page > 0) {
    g_page = static_cast<std::uintptr_t>(page);
  }
  struct sigaction sa {};
  sa.sa_sigaction = OnFault;
  // SA_NODEFER leaves the signal unblocked inside the handler, so jumping
  // out with a plain (mask-keeping) siglongjmp leaves the mask as it was.
  sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  if (::sigaction(SIGBUS, &sa, &g_prev_bus) != 0 ||
      ::sigaction(SIGSEGV, &sa, &g_prev_segv) != 0) {
    std::fputs("bvx: cannot install the memory-fault handler\n", stderr);
    std::abort();
  }
  return true;
}

void EnsureHandlers() {
  static const bool installed = InstallHandlers();
  (void)installed;
}

}  // namespace

bool RunTrapped(void (*fn)(void*), void* arg, Fault* fault) noexcept {
  EnsureHandlers();
  sigjmp_buf env;
  sigjmp_buf* const outer = t_jump;
  // The mask is not saved: the handler runs with SA_NODEFER, so nothing
  // changes it between here and the jump back.
  if (sigsetjmp(env, 0) != 0) {
    t_jump = outer;
    *fault = t_fault;
    return false;
  }
  t_jump = &env;
  fn(arg);
  t_jump = outer;
  return true;
}

void RegisterMapping(const void* start, std::size_t length) noexcept {
  const auto s = reinterpret_cast<std::uintptr_t>(start);
  if (s == 0 || length == 0) return;
  for (int i = 0; i < kSlots; ++i) {
    std::uintptr_t empty = 0;
    if (g_start[i].compare_exchange_strong(empty, s,
                                           std::memory_order_acq_rel)) {
      g_lost_addr[i].store(0, std::memory_order_relaxed);
      g_lost_signo[i].store(0, std::memory_order_relaxed);
      g_end[i].store(s + length, std::memory_order_release);
      return;
    }
  }
  // All slots taken: SIGBUS is still trapped, only stray SIGSEGV is not.
}

void UnregisterMapping(const void* start) noexcept {
  const auto s = reinterpret_cast<std::uintptr_t>(start);
  if (s == 0) return;
  for (int i = 0; i < kSlots; ++i) {
    if (g_start[i].load(std::memory_order_acquire) == s) {
      g_end[i].store(0, std::memory_order_release);
      g_start[i].store(0, std::memory_order_release);
      return;
    }
  }
}

bool MappingLost(const void* start, Fault* fault) noexcept {
  if (g_losses.load(std::memory_order_acquire) == 0) return false;
  const auto s = reinterpret_cast<std::uintptr_t>(start);
  for (int i = 0; i < kSlots; ++i) {
    if (g_start[i].load(std::memory_order_acquire) != s) continue;
    const std::uintptr_t addr = g_lost_addr[i].load(std::memory_order_acquire);
    if (addr == 0) return false;
    fault->signo = g_lost_signo[i].load(std::memory_order_acquire);
    fault->address = addr;
    return true;
  }
  return false;
}

ZeroFillScope::ZeroFillScope() noexcept : outer_(t_zero_fault) {
  EnsureHandlers();
  ++t_zero_fill;
  t_zero_fault = Fault{};
}

ZeroFillScope::~ZeroFillScope() {
  // An outer scope still sees a fault met inside this one, or its own.
  if (--t_zero_fill == 0) {
    t_zero_fault = Fault{};
  } else if (outer_.signo != 0) {
    t_zero_fault = outer_;
  }
}

bool ZeroFillScope::Faulted(Fault* fault) const noexcept {
  if (t_zero_fault.signo == 0) return false;
  *fault = t_zero_fault;
  return true;
}

Error FaultError(const Fault& fault) {
  char text[96];
  std::snprintf(text, sizeof text, "%s at address 0x%llx",
                fault.signo == SIGBUS ? "SIGBUS" : "SIGSEGV",
                static_cast<unsigned long long>(fault.address));
  return Error(std::string("bvx: mapped file became inaccessible: ") + text);
}

}  // namespace brevane::bvx
