// Plays a random sequence of host calls (any index, any float bit pattern, any block size,
// any program number and name) against one instance, through its record only. The
// sanitizers catch any read or write outside a buffer and any undefined behaviour; the
// checks below catch a text longer than a host buffer is promised to hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/aeffect.h"
#include "host/plugin_main.h"

namespace {

constexpr std::size_t kTextBufferBytes = 256;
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
  kMaxValue = kOtherOpcode,  // the name FuzzedDataProvider looks for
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

// Asks for a text into a marked buffer and stops the run if it reached past 24 bytes.
void requestText(vst::AEffect* effect, vst::int32 opcode, vst::int32 index) {
  std::array<char, kTextBufferBytes> buffer{};
  buffer.fill(kFill);
  effect->dispatcher(effect, opcode, index, 0, buffer.data(), 0.0F);
  for (std::size_t i = vst::kMaxTextBytes; i < buffer.size(); ++i) {
    if (buffer[i] != kFill) __builtin_trap();
  }
}

void processBlock(vst::AEffect* effect, FuzzedDataProvider& data, bool replacing) {
  const auto frames = data.ConsumeIntegralInRange<vst::int32>(-4, kLongestBlock);
  const std::size_t size = frames > 0 ? static_cast<std::size_t>(frames) : 1;
  std::vector<float> input(size);
  for (float& x : input) x = data.ConsumeFloatingPointInRange<float>(-4.0F, 4.0F);
  std::vector<float> left(size);
  std::vector<float> right(size);
  float* ins[] = {input.data()};
  float* outs[] = {left.data(), right.data()};
  (replacing ? effect->processReplacing : effect->process)(effect, ins, outs, frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  vst::AEffect* effect = zemPluginMain(host);
  if (effect == nullptr) return 0;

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
        requestText(effect, opcode, pickIndex(data));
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
        requestText(effect, vst::effGetProgramName, 0);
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
    }
  }
  effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0F);
  return 0;
}
