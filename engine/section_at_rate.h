// A filter section moved from the nominal rate to the running one.
#pragma once

// One section's terms in double precision: y[n] = gain·x[n] - b·y[n-1] - a·y[n-2].
struct SectionTerms {
  double gain;
  double b;
  double a;
};

// The section that, at a rate 1/rateScale times the nominal one, resonates where `nominal`
// does in Hz, as sharply, with the same unity gain at 0 Hz (engine/sample_rate.cpp).
SectionTerms atRate(const SectionTerms& nominal, double rateScale);
