/*
 * Provokes real memory faults and checks how the trap reports them. LostMapping supplies pages
 * that raise SIGBUS, and inaccessible anonymous pages supply SIGSEGV. Under Trapped the faulting
 * code is abandoned, under UnderFaultTrap it runs on over zeros, and both return an error. Faults
 * that belong to neither must still kill the process, which the death tests check in child
 * processes.
 */
#include "bvx/fault.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace brevane::bvx {
namespace {

// A file of `pages` pages mapped shared and read-only, then cut to nothing,
// so every read of the mapping raises SIGBUS.
class LostMapping {
 public:
  explicit LostMapping(std::size_t pages = 2) {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base && *base ? base : "/tmp") + "/bvx-fault-XXXXXX";
    fd_ = ::mkstemp(path_.data());
    // Nameless from the start, so a process that dies with it leaves
    // nothing behind.
    ::unlink(path_.c_str());
    len_ = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(::ftruncate(fd_, static_cast<off_t>(len_)), 0);
    map_ = static_cast<const volatile std::uint8_t*>(
        ::mmap(nullptr, len_, PROT_READ, MAP_SHARED, fd_, 0));
    EXPECT_NE(map_, MAP_FAILED);
    RegisterMapping(const_cast<const std::uint8_t*>(map_), len_);
    // The mapping survives the cut, but all its pages now lie past the end of the file.
    EXPECT_EQ(::ftruncate(fd_, 0), 0);
  }
  // Unregisters first, so the registry never names an address range that the kernel could already
  // have given to another mapping.
  ~LostMapping() {
    UnregisterMapping(const_cast<const std::uint8_t*>(map_));
    ::munmap(const_cast<std::uint8_t*>(map_), len_);
    ::close(fd_);
  }
  const volatile std::uint8_t* data() const { return map_; }
  std::size_t size() const { return len_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::size_t len_ = 0;
  // Volatile, so a read whose result is thrown away still happens and can fault.
  const volatile std::uint8_t* map_ = nullptr;
};

TEST(FaultTest, TrappedRunsCleanCode) {
  int x = 0;
  auto s = Trapped([&] { x = 42; });
  EXPECT_TRUE(s);
  EXPECT_EQ(x, 42);
}

TEST(FaultTest, SigbusBecomesAnError) {
  LostMapping m;
  int got = -1;
  auto s = Trapped([&] { got = m.data()[10]; });
  ASSERT_FALSE(s);
  EXPECT_EQ(got, -1);
  const std::string& msg = s.error().message();
  EXPECT_TRUE(msg.starts_with(
      "bvx: mapped file became inaccessible: SIGBUS at address 0x"))
      << msg;
  // The trap is ready again, and the thread's mask still lets SIGBUS in.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(Trapped([&] { got = m.data()[4096 + i]; }));
  }
  // The handler is left by a jump, not a return, so the kernel restores no mask; a SIGBUS left
  // blocked here would make the next fault fatal.
  sigset_t mask;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &mask), 0);
  EXPECT_FALSE(sigismember(&mask, SIGBUS));
}

TEST(FaultTest, NestedTrapsUnwindToTheInnermost) {
  LostMapping m;
  bool inner_failed = false;
  bool after_inner = false;
  // RunTrapped puts the outer jump target back after the inner fault, so the outer lambda runs to
  // its end.
  auto outer = Trapped([&] {
    inner_failed = !Trapped([&] { (void)m.data()[0]; }).has_value();
    after_inner = true;
  });
  EXPECT_TRUE(outer);
  EXPECT_TRUE(inner_failed);
  EXPECT_TRUE(after_inner);
}

TEST(FaultTest, SigsegvInsideARegisteredMapping) {
  const std::size_t len = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  void* p = ::mmap(nullptr, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  // Without this the handler would pass the SIGSEGV on, as it traps that signal only inside
  // registered ranges.
  RegisterMapping(p, len);
  auto* bytes = static_cast<const volatile std::uint8_t*>(p);
  auto s = Trapped([&] { (void)bytes[8]; });
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().message().find("SIGSEGV at address 0x") !=
              std::string::npos);
  UnregisterMapping(p);
  ::munmap(p, len);
}

TEST(FaultTest, EachThreadHasItsOwnTrap) {
  LostMapping m;
  std::string other;
  // The jump target is thread-local, so the fault unwinds this thread's own stack.
  std::thread t([&] {
    auto s = Trapped([&] { (void)m.data()[1]; });
    other = s ? "no fault" : s.error().message();
  });
  t.join();
  EXPECT_TRUE(other.starts_with("bvx: mapped file became inaccessible"));
  EXPECT_TRUE(Trapped([] {}));
}

TEST(FaultTest, UnderFaultTrapPatchesLostPagesAndReports) {
  LostMapping m;
  int got = -1;
  auto r = UnderFaultTrap([&]() -> Result<std::string> {
    std::string owned = "objects with destructors are fine here";
    got = m.data()[100];  // reads as zero after the patch
    return owned;
  });
  ASSERT_FALSE(r);
  // Zero shows that the read finished; an abandoned one would have left -1.
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(r.error().message().starts_with(
      "bvx: mapped file became inaccessible: SIGBUS"));
  Fault f;
  // The loss is kept with the mapping, so it outlasts the scope that met it.
  EXPECT_TRUE(MappingLost(const_cast<const std::uint8_t*>(m.data()), &f));
  EXPECT_EQ(f.signo, SIGBUS);
  // Clean calls after it report nothing.
  auto ok = UnderFaultTrap([]() -> Status { return {}; });
  EXPECT_TRUE(ok);
}

using FaultDeathTest = ::testing::Test;

// The threadsafe style runs the test binary again for each death statement, so the handlers get
// installed in the child too. They pass these faults on to the default action, and the repeated
// read ends the child.
TEST(FaultDeathTest, FaultsOutsideTheTrapStillEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A trap is installed (and chained) before the fault.
  ASSERT_TRUE(Trapped([] {}));
  EXPECT_DEATH(
      {
        LostMapping m;
        (void)m.data()[0];
      },
      "");
  // SIGSEGV outside registered mappings is not ours, even under the trap.
  EXPECT_DEATH(
      {
        const std::size_t len =
            static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* p =
            ::mmap(nullptr, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        auto* bytes = static_cast<const volatile std::uint8_t*>(p);
        (void)Trapped([&] { (void)bytes[0]; });
      },
      "");
}

}  // namespace
}  // namespace brevane::bvx
