// The texts every control shows in the editions' window, in its own units, from the values
// and the engine state those values build (engine/order_free_zem.h): Fres as
// the base cutoff the engine derives, SweepRange as the top of the sweep, Resonance and Q as
// their effective figures, Sync as Off or its note value. The adapter names its enumerations from
// here too, and the tests read the same texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/zem_state.h"
#include "params/edition_parameters.h"

namespace edition {

// The names of the SWEEP waveforms and the filter orders.
constexpr const char* kSweepOffName = "Off";
constexpr const char* kSweepTriangleName = "Triangle";
constexpr const char* kSweepSineName = "Sine";
constexpr const char* kFourPolesName = "4 poles";
constexpr const char* kTwoPolesName = "2 poles";
// Sync's value with the sweep in its own time; its note values are named by
// engine/tempo_sync.h.
constexpr const char* kSyncOffName = "Off";

// What the window labels a control.
const char* controlLabel(std::uint32_t parameter);

// A control's value text, NUL-terminated within `size` bytes (cut short when it is smaller).
// `values` are the controls' values and `derived` the engine state built from them. An index
// that names no control gives an empty text.
void controlText(std::uint32_t parameter, const float* values, const ZEMState& derived, char* text,
                 std::size_t size);

// A frequency as the window shows it: "397 Hz", "2.47 kHz", "12.3 kHz".
void hertzText(double hz, char* text, std::size_t size);

}  // namespace edition
