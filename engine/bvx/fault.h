// The memory-fault trap of mapped index files. A file that is truncated,
// or whose storage fails, while it is mapped raises SIGBUS on the next read
// of the lost pages instead of returning a read error; a read of a mapping
// that is gone raises SIGSEGV. Trapped runs a small piece of code with such
// faults turned into an error for the calling thread only.
//
// The trap jumps out of the faulting code with siglongjmp, so the code run
// under it must own nothing: no objects with destructors, no allocation,
// no locks. Readers keep it to copies, checksums and scans of plain bytes
// into storage that was set up before the call, and decode afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "errors/error.h"

namespace brevane::bvx {

struct Fault {
  int signo = 0;
  std::uintptr_t address = 0;
};

// Runs fn(arg); true when it finished, false with *fault filled when a
// memory fault interrupted it. SIGBUS is trapped wherever it happens while
// fn runs; SIGSEGV only at addresses inside registered mappings. Faults
// outside a trapped call, or SIGSEGV elsewhere, go to the handler that was
// installed before ours (by default: the process ends as it would have).
bool RunTrapped(void (*fn)(void*), void* arg, Fault* fault) noexcept;

// Registers [start, start + length) as a mapping of ours: its SIGSEGV is
// trapped, and UnderFaultTrap may patch its lost pages.
void RegisterMapping(const void* start, std::size_t length) noexcept;
void UnregisterMapping(const void* start) noexcept;

// The first fault that UnderFaultTrap papered over in the registered
// mapping at start: its pages read as zeros since, so every later read of
// that mapping must fail with FaultError. False when there was none.
bool MappingLost(const void* start, Fault* fault) noexcept;

// "bvx: mapped file became inaccessible: SIGBUS at address 0x..."
Error FaultError(const Fault& fault);

// Runs f() under the trap; f is a lambda that captures by reference and
// obeys the rules above.
template <class F>
Status Trapped(F&& f) {
  using Fn = std::remove_cvref_t<F>;
  static_assert(std::is_trivially_destructible_v<Fn>,
                "a trapped function must own nothing");
  Fn* target = const_cast<Fn*>(std::addressof(f));
  Fault fault;
  if (RunTrapped([](void* p) { (*static_cast<Fn*>(p))(); }, target, &fault)) {
    return {};
  }
  return std::unexpected(FaultError(fault));
}

// Scope of UnderFaultTrap: while one is alive on a thread, a memory fault
// at an address inside a registered mapping replaces the lost page with a
// page of zeros and lets the faulting read run on.
class ZeroFillScope {
 public:
  ZeroFillScope() noexcept;
  ~ZeroFillScope();
  ZeroFillScope(const ZeroFillScope&) = delete;
  ZeroFillScope& operator=(const ZeroFillScope&) = delete;
  // The first fault met in this scope, if any.
  bool Faulted(Fault* fault) const noexcept;

 private:
  Fault outer_;
};

// Runs f(), which returns a Status or Result, so that a memory fault in a
// registered mapping does not interrupt it: the lost pages read as zeros
// (which the distrusting decoders reject or pass over) and the call
// returns the fault error instead of f's result. Unlike Trapped, f may own
// objects, allocate and take locks. Trapped calls inside f still jump.
template <class F>
auto UnderFaultTrap(F&& f) -> std::remove_cvref_t<decltype(f())> {
  ZeroFillScope scope;
  auto result = f();
  Fault fault;
  if (scope.Faulted(&fault)) return std::unexpected(FaultError(fault));
  return result;
}

}  // namespace brevane::bvx
