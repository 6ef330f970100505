// A benchmark's ratios to a floor (or a peer) measured beside each of its repetitions, printed
// with their spread, so that a reader sees what one run is worth: <name> is the median of
// the repetitions' ratios, <name>_min and <name>_max the smallest and the largest. And the
// processor time that benchmarks on the shared machine measure instead of the wall clock.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench_ratio {

// Processor time so far, in seconds: of the calling thread, or of the whole process (its
// other threads too).
inline double cpu_seconds(bool whole_process = false) {
  rusage use{};
  getrusage(whole_process ? RUSAGE_SELF : RUSAGE_THREAD, &use);
  const auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return sec(use.ru_utime) + sec(use.ru_stime);
}

class Ratios {
 public:
  // One repetition: its time and the floor's, in the same unit.
  void add(double seconds, double floor_seconds) {
    if (!(floor_seconds > 0)) return;
    ratios_.push_back(seconds / floor_seconds);
    floor_sum_ += floor_seconds;
  }
  bool empty() const { return ratios_.empty(); }
  double median() const {
    if (ratios_.empty()) return 0;
    std::vector<double> r = ratios_;
    std::sort(r.begin(), r.end());
    const size_t n = r.size();
    return n % 2 ? r[n / 2] : (r[n / 2 - 1] + r[n / 2]) / 2;
  }
  // The counters <name>, <name>_min and <name>_max, and the floor's mean time in
  // milliseconds as floor_counter unless that is null.
  void report(benchmark::State& state, const std::string& name = "ratio",
              const char* floor_counter = "floor_ms") const {
    if (ratios_.empty()) return;
    const auto [lo, hi] = std::minmax_element(ratios_.begin(), ratios_.end());
    state.counters[name] = median();
    state.counters[name + "_min"] = *lo;
    state.counters[name + "_max"] = *hi;
    if (floor_counter)
      state.counters[floor_counter] = floor_sum_ / static_cast<double>(ratios_.size()) * 1e3;
  }

 private:
  std::vector<double> ratios_;
  double floor_sum_ = 0;
};

}  // namespace bench_ratio
