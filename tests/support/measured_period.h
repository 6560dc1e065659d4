// The period of a periodic track (a cutoff, a power envelope) near an expected one: where its
// Hann-windowed spectrum peaks, found by golden-section search to a hundredth of a sample.
// Over many cycles this is far finer than any one cycle's ends can be told apart.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace zemtest {

inline double measuredPeriod(const std::vector<float>& track, double expected) {
  const double pi = std::acos(-1.0);
  double mean = 0.0;
  for (float v : track) mean += v;
  mean /= static_cast<double>(track.size());
  const double n = static_cast<double>(track.size());
  auto power = [&](double period) {
    const std::complex<double> turn = std::polar(1.0, -2.0 * pi / period);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < track.size(); ++i) {
      const double window = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / n);
      sum += window * (track[i] - mean) * phasor;
      phasor *= turn;
      if ((i & 1023U) == 0) phasor /= std::abs(phasor);
    }
    return std::norm(sum);
  };
  double lo = expected * 0.97;
  double hi = expected * 1.03;
  const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
  double a = hi - golden * (hi - lo);
  double b = lo + golden * (hi - lo);
  double pa = power(a);
  double pb = power(b);
  while (hi - lo > 0.01) {
    if (pa > pb) {
      hi = b;
      b = a;
      pb = pa;
      a = hi - golden * (hi - lo);
      pa = power(a);
    } else {
      lo = a;
      a = b;
      pa = pb;
      b = lo + golden * (hi - lo);
      pb = power(b);
    }
  }
  return 0.5 * (lo + hi);
}

}  // namespace zemtest
