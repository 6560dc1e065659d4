// The demo's test signal, made here so that nothing has to be downloaded: a bright
// sawtooth chord with a little noise, rich in harmonics all the way up, so that wherever
// the filter's cutoff moves there is something for it to cut.
#pragma once

#include <vector>

std::vector<float> sawtoothChord(double seconds, int sampleRate);
