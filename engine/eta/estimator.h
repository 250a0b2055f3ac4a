// The estimator of a scan's time left. It is fed (elapsed seconds, folders
// done) samples about five times a second and answers from one of two
// bases:
//  - the root's previous scan (its duration and folder count): the share
//    of its folders done so far scales its duration, blended half and half
//    with the pace of the last 30 seconds once 5 % are done;
//  - an expected folder count alone (the previous index's, or one derived
//    from the volume's used inodes): the folders still to do at the
//    smoothed rate, once three seconds of samples back the rate.
// A scan whose folder count has not moved for more than ten seconds, or
// that has passed the expected count, is "taking longer than usual" and
// gets no number.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brevane::eta {

// The root's previous scan.
struct Previous {
  double Duration = 0;  // seconds
  double Count = 0;     // folders
};

class Estimator {
 public:
  // prev is kept only when its Count is above 0; total is the folders
  // expected without a previous scan (0 when unknown).
  explicit Estimator(std::optional<Previous> prev = std::nullopt,
                     double total = 0);

  // Records that `done` folders were finished at t seconds.
  void Sample(double t, double done);

  // Seconds left, or nothing when there is no basis yet.
  std::optional<double> Seconds() const;
  // "taking longer than usual", the wording of Seconds, or "estimating…".
  std::string Text() const;
  bool Stalled() const;

  // The folders expected: the previous scan's count, else total (0 when
  // unknown).
  double Expected() const;
  double total() const { return total_; }
  void setTotal(double total) { total_ = total; }
  // Folders per second, smoothed; present once two samples span time.
  std::optional<double> Rate() const {
    return has_rate_ ? std::optional<double>(rate_) : std::nullopt;
  }

 private:
  struct Point {
    double t = 0;
    double done = 0;
  };

  bool over() const;

  std::optional<Previous> prev_;
  double total_ = 0;
  std::vector<Point> samples_;  // oldest first, at most 30 s apart
  double last_change_ = 0;
  double rate_ = 0;
  bool has_rate_ = false;
};

}  // namespace brevane::eta
