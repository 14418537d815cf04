#pragma once
// Summaries of repeated measurements. Every figure in the report is a median: one slow run (a page
// fault storm, the other core busy) must not move it.
#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

inline double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double Max(const std::vector<double>& v) {
  return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
}

inline double Min(const std::vector<double>& v) {
  return v.empty() ? NAN : *std::min_element(v.begin(), v.end());
}

}  // namespace bench
