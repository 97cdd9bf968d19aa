#pragma once
// Summaries of the rounds that a benchmark program's own checks measure.

#include <algorithm>
#include <vector>

namespace bench_support {

// The middle value (of an even count, the upper of the two middle ones): one slow round caused
// by other work on the machine does not move it.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace bench_support
