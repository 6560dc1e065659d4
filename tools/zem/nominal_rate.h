// The one sample rate the effect is made for.
#pragma once

// The effect's cutoffs and sweep times are fixed numbers of samples at this rate; at
// another rate every cutoff and time scales with it.
constexpr int kNominalSampleRate = 44100;
