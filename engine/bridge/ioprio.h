#pragma once

// I/O priority constants of the ioprio_set(2)/ioprio_get(2) system calls.
// They are fixed by the kernel ABI; we define them here because the UAPI
// header <linux/ioprio.h> of current kernels is not valid C++.

namespace brevane::bridge::ioprio {

inline constexpr int kWhoProcess = 1;

inline constexpr int kClassNone = 0;
inline constexpr int kClassRealTime = 1;
inline constexpr int kClassBestEffort = 2;
inline constexpr int kClassIdle = 3;

inline constexpr int kClassShift = 13;
inline constexpr int kDataMask = (1 << kClassShift) - 1;

constexpr int Value(int klass, int data) {
  return (klass << kClassShift) | (data & kDataMask);
}
constexpr int ClassOf(int value) { return (value >> kClassShift) & 0x7; }
constexpr int DataOf(int value) { return value & kDataMask; }

}  // namespace brevane::bridge::ioprio
