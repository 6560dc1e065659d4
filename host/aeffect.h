// The binary record a VST 1.0 host talks to, with the opcodes this plug-in answers.
//
// This header is the whole contract between a host and a plug-in: plain C layout,
// fixed-width types, nothing that knows about the effect behind it. The command-line
// host in tools/ includes it too, so both sides of the interface share one definition.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst {

using int32 = std::int32_t;

struct AEffect;

// The host callback; it shares the dispatcher's argument list. Its answer and the
// value argument are pointer-sized, so a 64-bit host can pass pointers through them.
using audioMasterCallback = intptr_t (*)(AEffect* effect, int32 opcode, int32 index, intptr_t value,
                                         void* ptr, float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32 opcode, int32 index, intptr_t value,
                                    void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32 sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                   int32 sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32 index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32 index);

// Four-character codes pack the first character into the highest byte.
constexpr int32 fourCharCode(char a, char b, char c, char d) {
  return static_cast<int32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24U) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16U) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8U) |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr int32 kEffectMagic = fourCharCode('V', 's', 't', 'P');
constexpr int32 kIdentifyAnswer = fourCharCode('N', 'v', 'E', 'f');

struct AEffect {
  int32 magic;
  DispatcherProc dispatcher;
  ProcessProc process;  // accumulating
  SetParameterProc setParameter;
  GetParameterProc getParameter;
  int32 numPrograms;
  int32 numParams;
  int32 numInputs;
  int32 numOutputs;
  int32 flags;
  intptr_t resvd1;
  intptr_t resvd2;
  int32 initialDelay;
  int32 realQualities;
  int32 offQualities;
  float ioRatio;
  void* object;  // the plug-in's own instance
  void* user;    // free for the host
  int32 uniqueID;
  int32 version;
  ProcessProc processReplacing;
  ProcessDoubleProc processDoubleReplacing;  // not offered: left null
  char future[56];
};

#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
static_assert(offsetof(AEffect, numPrograms) == 40, "AEffect layout");
static_assert(offsetof(AEffect, flags) == 56, "AEffect layout");
static_assert(offsetof(AEffect, resvd1) == 64, "AEffect layout");
static_assert(offsetof(AEffect, initialDelay) == 80, "AEffect layout");
static_assert(offsetof(AEffect, ioRatio) == 92, "AEffect layout");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout");
static_assert(offsetof(AEffect, user) == 104, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect layout");
static_assert(offsetof(AEffect, version) == 116, "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout");
static_assert(offsetof(AEffect, future) == 136, "AEffect layout");
static_assert(sizeof(AEffect) == 192, "AEffect layout");
#endif

// Flags of AEffect::flags.
constexpr int32 effFlagsHasVu = 4;
constexpr int32 effFlagsCanReplacing = 16;

// Host callback opcodes the plug-in sends.
constexpr int32 audioMasterVersion = 1;

// Dispatcher opcodes the plug-in answers; every other opcode answers 0.
enum DispatcherOpcode : int32 {
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effGetVu = 9,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditDraw = 16,
  effEditMouse = 17,
  effEditKey = 18,
  effEditIdle = 19,
  effEditTop = 20,
  effEditSleep = 21,
  effIdentify = 22,
};

// Longest text, NUL included, that the plug-in writes into a host's text buffer.
// Hosts pass no size with their buffers; every text written fits in this many bytes.
constexpr std::size_t kMaxTextBytes = 24;

// The entry point's type, exported as "main" and "VSTPluginMain".
using PluginEntryProc = AEffect* (*)(audioMasterCallback host);

}  // namespace vst
