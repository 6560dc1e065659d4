// What playing does to each field of ZEMState, for whoever rebuilds an engine's state from
// its settings while it plays (engine/order_free_zem.h).
//
// Every field is in exactly one list:
// - kPlayedFields: only playing moves them; a rebuild keeps them as playing left them.
// - kSweepPlaceFields: the sweep's place, which playing moves and the settings set; a
//   rebuild keeps them while the same sweep runs on.
// - kCoefficientFields: the filter's design, derived from the settings and the cutoff, so
//   playing moves them with the sweep; a rebuild designs them afresh.
// - kDerivedFields: the settings and what is derived from them alone; playing leaves them,
//   a rebuild derives them afresh.
// A field added to ZEMState and to none of the lists stops the build at the static_assert
// below: decide what a rebuild does with it, and list it.
#pragma once

#include <cstddef>
#include <tuple>

#include "engine/zem_state.h"

namespace zem_state_fields {

constexpr std::tuple kPlayedFields{
    &ZEMState::sweepCount, &ZEMState::fTriStep, &ZEMState::fSinStep,
    &ZEMState::fVu,        &ZEMState::readPos,
};

constexpr std::tuple kSweepPlaceFields{&ZEMState::fFreq, &ZEMState::fPhase};

constexpr std::tuple kCoefficientFields{&ZEMState::fG1, &ZEMState::fB1, &ZEMState::fA1,
                                        &ZEMState::fG2, &ZEMState::fB2, &ZEMState::fA2};

constexpr std::tuple kDerivedFields{
    &ZEMState::curProgram, &ZEMState::fFreqRest, &ZEMState::fW1,        &ZEMState::fK,
    &ZEMState::fW2,        &ZEMState::fFres,     &ZEMState::fResonance, &ZEMState::fQ,
    &ZEMState::fPan,       &ZEMState::fRange,    &ZEMState::fSweep,     &ZEMState::fSweepTime,
    &ZEMState::fMin,       &ZEMState::fMax,      &ZEMState::fTriDelta,  &ZEMState::fSinDelta,
    &ZEMState::fBase,      &ZEMState::fFeedback, &ZEMState::fPoles,     &ZEMState::fLimit,
    &ZEMState::fCeiling,   &ZEMState::fMix,      &ZEMState::sweepMode,  &ZEMState::poleMode,
    &ZEMState::fGetRange,  &ZEMState::rateScale,
};

// The bytes the fields of a list take.
template <typename... T>
constexpr std::size_t bytesOf(const std::tuple<T ZEMState::*...>& /*fields*/) {
  return (std::size_t{0} + ... + sizeof(T));
}

// Copies the fields of a list from one state to another.
template <typename... T>
void copyFields(const std::tuple<T ZEMState::*...>& fields, const ZEMState& from, ZEMState& to) {
  std::apply([&](auto... field) { ((to.*field = from.*field), ...); }, fields);
}

// ZEMState has no padding (the fields' bytes are its size), so a field in no list leaves
// the lists' bytes short of it, and a field in two lists takes them past it. (That one
// field in two lists and another in none go unseen here is for the engine's tests, which
// check every byte of ZEMState against the lists.)
static_assert(bytesOf(kPlayedFields) + bytesOf(kSweepPlaceFields) + bytesOf(kCoefficientFields) +
                      bytesOf(kDerivedFields) ==
                  sizeof(ZEMState),
              "every field of ZEMState is in exactly one list of engine/zem_state_fields.h, and "
              "ZEMState has no padding");

}  // namespace zem_state_fields
