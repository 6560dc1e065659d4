// The filter's design, modelled on its own from the formulas in double precision, for the
// tests to hold the effect's coefficients and responses against: a bilinear-transformed
// 1 / (3s² + Ws + 1) per section, prewarped by a cotangent read with linear interpolation
// from a 512-entry table. Every value the effect stores is rounded to float once, as the
// effect rounds it.
#pragma once

#include <algorithm>
#include <cmath>

namespace zemtest::reference {

constexpr double kK = 3.0;
// The floors the effect holds Resonance and Q at, and the lowest cutoff.
constexpr float kLowestResonance = 0.03F;
constexpr float kLowestQ = 0.05F;
constexpr float kLowestCutoff = 0.002F;

// Entry i of the cotangent table.
inline float cotEntry(int i) {
  const double b = 0.003068 * i;
  return static_cast<float>(std::cos(b) / std::sin(b));
}

// Linear interpolation in the table, for arguments the table serves (1/512 <= x < 511/512).
inline float cot(float x) {
  const double p = 512.0 * static_cast<double>(x);
  const int i = static_cast<int>(p);
  const double low = cotEntry(i);
  const double high = cotEntry(i + 1);
  return static_cast<float>(low + (high - low) * (p - i));
}

// One section's gain g and denominator 1 + b·z⁻¹ + a·z⁻², from the prewarped cutoff c and
// the damping w.
struct Section {
  float g, b, a;
};

inline Section section(float c, float w) {
  const double cd = c;
  const double d = 1.0 + w * cd + kK * cd * cd;
  return {static_cast<float>(4.0 / d), static_cast<float>(2.0 * (1.0 - kK * cd * cd) / d),
          static_cast<float>((1.0 - w * cd + kK * cd * cd) / d)};
}

// The damping of each section, the highest stable cutoff (limit) and the one the effect
// allows (ceiling), and the sections at one cutoff (s2 stays zero with two poles).
struct Design {
  float w1, w2, limit, ceiling;
  Section s1, s2;
};

// What Resonance and Q alone decide: the damping terms, the limit and the ceiling.
inline Design dampingOf(float resonance, float q, bool fourPole) {
  Design d{};
  if (fourPole) {
    const double w = 1.0 / (10.0 * resonance + 0.35);
    d.w1 = static_cast<float>(w / (4.0 * q + 1.0));
    d.w2 = static_cast<float>(w * (4.0 * q + 1.0));
  } else {
    d.w1 = static_cast<float>(1.0 / (3.0 * resonance + 0.1));
  }
  const double w1 = d.w1;
  d.limit = static_cast<float>(std::sqrt((2.0 * kK - w1 * w1) / (2.0 * kK * kK)));
  d.ceiling = static_cast<float>(0.85 * d.limit);
  return d;
}

// The whole design at cutoff `freq` (a share of the sample rate, as the effect holds it).
inline Design design(float resonance, float q, bool fourPole, float freq) {
  Design d = dampingOf(resonance, q, fourPole);
  const double r = static_cast<double>(freq) / d.limit;
  d.s1 = section(cot(static_cast<float>(r)), d.w1);
  if (fourPole) d.s2 = section(cot(static_cast<float>((0.9 + 0.1 * q) * r)), d.w2);
  return d;
}

// The design a host's values ask for, the sweep off: Resonance and Q held at their floors,
// the cutoff Fres² of the ceiling, within the lowest cutoff and the ceiling.
inline Design designForValues(float fres, float resonance, float q, bool fourPole) {
  resonance = std::max(resonance, kLowestResonance);
  q = std::max(q, kLowestQ);
  const float ceiling = dampingOf(resonance, q, fourPole).ceiling;
  const auto cutoff = static_cast<float>(static_cast<double>(fres) * fres * ceiling);
  return design(resonance, q, fourPole, std::max(std::min(cutoff, ceiling), kLowestCutoff));
}

}  // namespace zemtest::reference
