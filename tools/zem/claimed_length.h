// How long a file's header says its sound is, where libsndfile trims the length it
// reports to what the file holds: a cut-off download or recording still has the header
// that was written for the whole take.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>

// The frames the data chunk of an uncompressed WAV, RF64, Wave64 or AIFF file claims, or
// nothing for other formats and for headers libsndfile did not log.
std::optional<std::int64_t> claimedFrames(SNDFILE* file, const SF_INFO& info);
