// A small effect of the project's own, for testing `zem validate`: a gain after a one-pole
// low-pass on each of two channels, with a bank of programs. Built once clean and once
// with each of the faults a validator must catch, chosen by a compile definition:
//   PLANT_NAN_AFTER_NAN_VALUE   a NaN parameter value is kept and reaches the output
//   PLANT_LONG_PROGRAM_NAME     program names of 30 characters, written in full
//   PLANT_WRITE_PAST_BLOCK      each block writes one sample past its end
//   PLANT_CRASH_ON_7_FRAMES     a 7-frame block crashes the host
//   PLANT_HANG_ON_RENAME        renaming a program never returns
//   PLANT_ABORT_ON_LABEL        asking for a label of a negative index aborts
//   PLANT_PASS_NAN_INPUT        a NaN or infinite input sample comes out as it went in, as
//                               through a plain gain (doubtful, not wrong)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <thread>

#include "host/aeffect.h"

namespace {

constexpr vst::int32 kChannels = 2;
constexpr vst::int32 kPrograms = 4;
enum Parameter : vst::int32 { kGain, kSmoothing, kParameters };
constexpr vst::int32 kUniqueId = vst::fourCharCode('Z', 'v', 'P', 'r');

#ifdef PLANT_LONG_PROGRAM_NAME
constexpr const char* kDefaultName = "Probe program with a long name";  // 30 characters
#else
constexpr const char* kDefaultName = "Probe program";
#endif

struct ProbeEffect {
  vst::AEffect record{};
  float parameters[kParameters] = {0.5F, 0.5F};
  float state[kChannels] = {};
  vst::int32 program = 0;
  char names[kPrograms][32] = {};
};

ProbeEffect& effectOf(vst::AEffect* e) {
  return *static_cast<ProbeEffect*>(e->object);
}

void writeText(char* text, const char* value) {
  std::snprintf(text, vst::kMaxTextBytes, "%s", value);
}

template <bool kAccumulate>
void run(vst::AEffect* e, float** inputs, float** outputs, vst::int32 frames) {
#ifdef PLANT_CRASH_ON_7_FRAMES
  if (frames == 7) std::raise(SIGSEGV);
#endif
  if (frames <= 0 || inputs == nullptr || outputs == nullptr) return;
  ProbeEffect& fx = effectOf(e);
  const float gain = fx.parameters[kGain];
  const float pole = 0.05F + 0.9F * fx.parameters[kSmoothing];
  for (vst::int32 c = 0; c < kChannels; ++c) {
    float s = fx.state[c];
    for (vst::int32 k = 0; k < frames; ++k) {
      // A NaN or infinite input sample is heard as silence.
      const float x = std::isfinite(inputs[c][k]) ? inputs[c][k] : 0.0F;
      s += pole * (x - s);
#ifdef PLANT_PASS_NAN_INPUT
      const float y = std::isfinite(inputs[c][k]) ? gain * s : gain * inputs[c][k];
#else
      const float y = gain * s;
#endif
      outputs[c][k] = kAccumulate ? outputs[c][k] + y : y;
    }
#ifdef PLANT_WRITE_PAST_BLOCK
    outputs[c][frames] = gain * s;
#endif
    fx.state[c] = s;
  }
}

void setParameter(vst::AEffect* e, vst::int32 index, float value) {
  if (index < 0 || index >= kParameters) return;
#ifndef PLANT_NAN_AFTER_NAN_VALUE
  value = std::isnan(value) ? 0.0F : std::clamp(value, 0.0F, 1.0F);
#endif
  effectOf(e).parameters[index] = value;
}

float getParameter(vst::AEffect* e, vst::int32 index) {
  return index >= 0 && index < kParameters ? effectOf(e).parameters[index] : 0.0F;
}

intptr_t dispatch(vst::AEffect* e, vst::int32 opcode, vst::int32 index, intptr_t value, void* ptr,
                  float /*opt*/) {
  ProbeEffect& fx = effectOf(e);
  char* text = static_cast<char*>(ptr);
  const bool real = index >= 0 && index < kParameters;
  switch (opcode) {
    case vst::effClose:
      delete &fx;
      return 1;
    case vst::effSetProgram:
      if (value >= 0 && value < kPrograms) fx.program = static_cast<vst::int32>(value);
      return 0;
    case vst::effGetProgram:
      return fx.program;
    case vst::effSetProgramName:
#ifdef PLANT_HANG_ON_RENAME
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
      if (text != nullptr) std::snprintf(fx.names[fx.program], vst::kMaxTextBytes, "%s", text);
      return 0;
    case vst::effGetProgramName:
      if (text != nullptr) std::strcpy(text, fx.names[fx.program]);
      return 0;
    case vst::effGetParamName:
      if (text != nullptr) writeText(text, !real ? "" : index == kGain ? "Gain" : "Smoothing");
      return 0;
    case vst::effGetParamLabel:
#ifdef PLANT_ABORT_ON_LABEL
      if (index < 0) std::abort();
#endif
      if (text != nullptr) writeText(text, "");
      return 0;
    case vst::effGetParamDisplay:
      if (text != nullptr && real) {
        std::snprintf(text, vst::kMaxTextBytes, "%.3f", static_cast<double>(fx.parameters[index]));
      }
      return 0;
    case vst::effMainsChanged:
      std::fill(std::begin(fx.state), std::end(fx.state), 0.0F);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(
    vst::audioMasterCallback /*host*/) {
  auto* fx = new (std::nothrow) ProbeEffect;
  if (fx == nullptr) return nullptr;
  for (auto& name : fx->names) std::snprintf(name, sizeof name, "%s", kDefaultName);
  vst::AEffect& r = fx->record;
  r.magic = vst::kEffectMagic;
  r.dispatcher = dispatch;
  r.process = run<true>;
  r.processReplacing = run<false>;
  r.setParameter = setParameter;
  r.getParameter = getParameter;
  r.numPrograms = kPrograms;
  r.numParams = kParameters;
  r.numInputs = kChannels;
  r.numOutputs = kChannels;
  r.flags = vst::effFlagsCanReplacing;
  r.ioRatio = 1.0F;
  r.object = fx;
  r.uniqueID = kUniqueId;
  r.version = 1;
  return &r;
}
