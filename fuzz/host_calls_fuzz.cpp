// Plays a random sequence of host calls (any index, any float bit pattern, any block size,
// any program number and name, input samples that include NaN, infinities and huge
// values) against one or two instances, through their records only. The sanitizers catch
// any read or write outside a buffer and any undefined behaviour; text buffers are heap
// blocks of exactly the size handed out, so an overrun of one is seen too. The checks
// below catch a text longer than a host buffer is promised to hold, and any output sample
// that is not finite or lies beyond full scale.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/aeffect.h"
#include "host/plugin_main.h"

namespace {

constexpr std::size_t kTextBufferBytes = 256;
constexpr std::size_t kLargestTextBuffer = 64;
constexpr char kFill = '\x7f';
constexpr vst::int32 kLongestBlock = 2048;

// Indices worth hitting often: the host parameters and the internal ones.
constexpr std::array<vst::int32, 14> kInterestingIndices{0, 1,    2,    3,    4,    5,    6,
                                                         7, 1000, 1001, 1111, 2000, 2001, 3100};

enum class Call : std::uint8_t {
  kSetParameter,
  kGetParameter,
  kText,
  kSetProgram,
  kSetProgramName,
  kGetProgramName,
  kProcess,
  kProcessReplacing,
  kMains,
  kOtherOpcode,
  kSwitchInstance,
  kMaxValue = kSwitchInstance,  // the name FuzzedDataProvider looks for
};

intptr_t host(vst::AEffect* /*effect*/, vst::int32 opcode, vst::int32 /*index*/, intptr_t /*value*/,
              void* /*ptr*/, float /*opt*/) {
  return opcode == vst::audioMasterVersion ? 2400 : 0;
}

vst::int32 pickIndex(FuzzedDataProvider& data) {
  if (data.ConsumeBool())
    return kInterestingIndices[data.ConsumeIntegralInRange<std::size_t>(
        0, kInterestingIndices.size() - 1)];
  return data.ConsumeIntegral<vst::int32>();
}

float pickValue(FuzzedDataProvider& data) {
  if (data.ConsumeBool()) return data.ConsumeFloatingPointInRange<float>(-2.0F, 2.0F);
  const auto bits = data.ConsumeIntegral<std::uint32_t>();
  float value = 0.0F;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Asks for a text into a marked heap buffer of a random size, at least the promised 24
// bytes, and stops the run if the text reached past those 24.
void requestText(vst::AEffect* effect, FuzzedDataProvider& data, vst::int32 opcode,
                 vst::int32 index) {
  const auto size =
      data.ConsumeIntegralInRange<std::size_t>(vst::kMaxTextBytes, kLargestTextBuffer);
  const std::unique_ptr<char[]> buffer(new char[size]);
  std::fill_n(buffer.get(), size, kFill);
  effect->dispatcher(effect, opcode, index, 0, buffer.get(), 0.0F);
  for (std::size_t i = vst::kMaxTextBytes; i < size; ++i) {
    if (buffer[i] != kFill) __builtin_trap();
  }
}

float pickSample(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
      return std::numeric_limits<float>::quiet_NaN();
    case 1:
      return data.ConsumeBool() ? std::numeric_limits<float>::infinity()
                                : -std::numeric_limits<float>::infinity();
    case 2:
      return data.ConsumeFloatingPointInRange<float>(-3e38F, 3e38F);
    case 3:
      return pickValue(data);  // any bit pattern
    default:
      return data.ConsumeFloatingPointInRange<float>(-4.0F, 4.0F);
  }
}

// One block of random length and content, then the check that every sample the effect
// wrote or added is finite and within ±1. The outputs start at 0, so what process adds is
// what they hold afterwards.
void processBlock(vst::AEffect* effect, FuzzedDataProvider& data, bool replacing) {
  const auto frames = data.ConsumeIntegralInRange<vst::int32>(-4, kLongestBlock);
  const std::size_t size = frames > 0 ? static_cast<std::size_t>(frames) : 1;
  std::vector<float> input(size);
  for (float& x : input) x = pickSample(data);
  std::vector<float> left(size);
  std::vector<float> right(size);
  // In place only when replacing: process would add onto the input there.
  const bool inPlace = replacing && data.ConsumeBool();
  float* ins[] = {input.data()};
  float* outs[] = {inPlace ? input.data() : left.data(), right.data()};
  (replacing ? effect->processReplacing : effect->process)(effect, ins, outs, frames);
  for (vst::int32 k = 0; k < frames; ++k) {
    if (!(std::fabs(outs[0][k]) <= 1.0F) || !(std::fabs(outs[1][k]) <= 1.0F)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  std::array<vst::AEffect*, 2> effects{zemPluginMain(host), nullptr};
  if (effects[0] == nullptr) return 0;
  if (data.ConsumeBool()) effects[1] = zemPluginMain(host);
  vst::AEffect* effect = effects[0];

  while (data.remaining_bytes() > 0) {
    switch (data.ConsumeEnum<Call>()) {
      case Call::kSetParameter:
        effect->setParameter(effect, pickIndex(data), pickValue(data));
        break;
      case Call::kGetParameter:
        (void)effect->getParameter(effect, pickIndex(data));
        break;
      case Call::kText: {
        const vst::int32 opcode =
            vst::effGetParamLabel + data.ConsumeIntegralInRange<vst::int32>(0, 2);
        requestText(effect, data, opcode, pickIndex(data));
        break;
      }
      case Call::kSetProgram:
        effect->dispatcher(effect, vst::effSetProgram, 0, data.ConsumeIntegral<intptr_t>(), nullptr,
                           0.0F);
        break;
      case Call::kSetProgramName: {
        std::string name = data.ConsumeRandomLengthString(200);
        effect->dispatcher(effect, vst::effSetProgramName, 0, 0, name.data(), 0.0F);
        break;
      }
      case Call::kGetProgramName:
        requestText(effect, data, vst::effGetProgramName, 0);
        break;
      case Call::kProcess:
        processBlock(effect, data, false);
        break;
      case Call::kProcessReplacing:
        processBlock(effect, data, true);
        break;
      case Call::kMains:
        effect->dispatcher(effect, vst::effMainsChanged, 0, data.ConsumeBool() ? 1 : 0, nullptr,
                           0.0F);
        break;
      case Call::kOtherOpcode: {
        // Anything but close, with a buffer for the opcodes that write into one.
        const auto opcode = data.ConsumeIntegralInRange<vst::int32>(2, 80);
        std::array<char, kTextBufferBytes> buffer{};
        effect->dispatcher(effect, opcode, pickIndex(data), data.ConsumeIntegral<vst::int32>(),
                           buffer.data(), pickValue(data));
        break;
      }
      case Call::kSwitchInstance:
        if (effects[1] != nullptr) effect = effect == effects[0] ? effects[1] : effects[0];
        break;
    }
  }
  for (vst::AEffect* e : effects) {
    if (e != nullptr) e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0F);
  }
  return 0;
}
