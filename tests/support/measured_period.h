// The period of a periodic track (a cutoff, a power envelope) near an expected one: where its
// Hann-windowed spectrum peaks, found by golden-section search to a hundredth of a sample.
// Over many cycles this is far finer than any one cycle's ends can be told apart.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace zemtest {

// The power of a track's Hann-windowed spectrum at one period (in samples), its mean left out.
inline double periodPower(const std::vector<float>& track, double period) {
  const double pi = std::acos(-1.0);
  double mean = 0.0;
  for (float v : track) mean += v;
  mean /= static_cast<double>(track.size());
  const double n = static_cast<double>(track.size());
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
}

inline double measuredPeriod(const std::vector<float>& track, double expected) {
  auto power = [&](double period) { return periodPower(track, period); };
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

// The strongest period from 0.6 to 1.7 times the expected one, in steps of half a percent:
// wide enough that a cycle at another tempo (or at the free-running 120 BPM) is found as
// itself, narrow enough to leave out the envelope's harmonics. A start for measuredPeriod
// where the cycle may lie far from the expected one.
inline double strongestPeriod(const std::vector<float>& track, double expected) {
  double best = expected;
  double bestPower = -1.0;
  const int steps = static_cast<int>(std::log(1.7 / 0.6) / std::log(1.005));
  for (int step = 0; step <= steps; ++step) {
    const double period = 0.6 * expected * std::pow(1.005, step);
    const double power = periodPower(track, period);
    if (power > bestPower) {
      bestPower = power;
      best = period;
    }
  }
  return best;
}

// How near a level's measured cycle must come to the expected one. What the output shows of
// the sweep is a level that rises and falls with the filter's response, not the cutoff
// itself, and its period is told from twelve cycles to about a ten-thousandth (the
// cutoff's own track holds to a sample: tests/engine/tempo_sync_test). Any misreading of
// tempo, meter or rate is off by a percent or more.
inline double levelTolerance(double cycle) {
  return std::max(1.0, 1e-4 * cycle);
}

}  // namespace zemtest
