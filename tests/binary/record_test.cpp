// The plug-in as a host meets it: the two entry points, the record they return, the
// lifetime of instances and the dispatcher's answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/loaded_plugin.h"

namespace {

using vst::AEffect;
using vst::fourCharCode;
using vst::int32;

constexpr int32 kNumPrograms = 16;
constexpr int32 kNumParams = 8;

// An impulse followed by a little noise: enough to make a resonant filter ring.
std::vector<float> testSignal(std::size_t length = 3000) {
  std::vector<float> signal(length, 0.0F);
  signal[0] = 1.0F;
  std::uint32_t noise = 12345;
  for (std::size_t i = 100; i < length; ++i) {
    noise = noise * 1664525U + 1013904223U;
    signal[i] = static_cast<float>(static_cast<double>(noise >> 8) / 16777216.0 - 0.5);
  }
  return signal;
}

bool anyNonZero(const std::vector<float>& v) {
  for (float x : v) {
    if (x != 0.0F) return true;
  }
  return false;
}

// An instance created through a chosen entry point and closed through the dispatcher.
class Instance {
 public:
  explicit Instance(const char* entryName, vst::audioMasterCallback host = zemtest::acceptingHost) {
    vst::PluginEntryProc entry = zemtest::pluginEntry(entryName);
    if (entry != nullptr) effect = entry(host);
  }
  ~Instance() {
    if (effect != nullptr) effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0F);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  AEffect* effect = nullptr;
};

class EntryPoint : public ::testing::TestWithParam<const char*> {};

TEST_P(EntryPoint, IsThePluginsAndGivesACompleteRecord) {
  vst::PluginEntryProc entry = zemtest::pluginEntry(GetParam());
  ASSERT_NE(entry, nullptr) << GetParam() << " is not exported";
  std::string module;
  EXPECT_TRUE(zemtest::inPluginLibrary(reinterpret_cast<const void*>(entry), module))
      << GetParam() << " resolves into " << module;

  Instance instance(GetParam());
  const AEffect* e = instance.effect;
  ASSERT_NE(e, nullptr);

  struct Field {
    const char* name;
    std::int64_t actual;
    std::int64_t expected;
  };
  const Field fields[] = {
      {"magic", e->magic, fourCharCode('V', 's', 't', 'P')},
      {"numPrograms", e->numPrograms, kNumPrograms},
      {"numParams", e->numParams, kNumParams},
      {"numInputs", e->numInputs, 1},
      {"numOutputs", e->numOutputs, 2},
      {"flags", e->flags, vst::effFlagsHasVu | vst::effFlagsCanReplacing},
      {"initialDelay", e->initialDelay, 0},
      {"realQualities", e->realQualities, 0},
      {"offQualities", e->offQualities, 0},
      {"uniqueID", e->uniqueID, fourCharCode('K', 'W', 'V', '1')},
      {"version", e->version, 1},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(f.actual, f.expected) << GetParam() << ": record field " << f.name;
  }
  EXPECT_EQ(e->magic, 0x56737450);
  EXPECT_EQ(e->flags, 20);
  EXPECT_EQ(e->ioRatio, 1.0F);
  EXPECT_NE(e->object, nullptr);
  EXPECT_NE(e->dispatcher, nullptr);
  EXPECT_NE(e->setParameter, nullptr);
  EXPECT_NE(e->getParameter, nullptr);
  EXPECT_NE(e->process, nullptr);
  EXPECT_NE(e->processReplacing, nullptr);
  EXPECT_EQ(e->processDoubleReplacing, nullptr);

  AEffect* fx = instance.effect;
  EXPECT_EQ(fx->dispatcher(fx, vst::effGetProgram, 0, 0, nullptr, 0.0F), 0);
  EXPECT_EQ(fx->dispatcher(fx, vst::effIdentify, 0, 0, nullptr, 0.0F),
            fourCharCode('N', 'v', 'E', 'f'));

  // And it processes: one input, two outputs, something comes out.
  std::vector<float> in = testSignal(512);
  std::vector<float> left(in.size(), 0.0F);
  std::vector<float> right(in.size(), 0.0F);
  float* ins[] = {in.data()};
  float* outs[] = {left.data(), right.data()};
  fx->processReplacing(fx, ins, outs, static_cast<int32>(in.size()));
  EXPECT_TRUE(anyNonZero(left) || anyNonZero(right)) << GetParam();
}

TEST_P(EntryPoint, GivesNullToAHostOfVersionZeroOrWithoutCallback) {
  vst::PluginEntryProc entry = zemtest::pluginEntry(GetParam());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(zemtest::versionZeroHost), nullptr);
  EXPECT_EQ(entry(nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Names, EntryPoint, ::testing::Values("main", "VSTPluginMain"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param);
                         });

TEST(Instances, AreIndependentAndOneOutlivesTheOthersClose) {
  const std::vector<float> signal = testSignal();
  zemtest::LoadedPlugin a;
  Instance b("main");
  ASSERT_NE(a.effect(), nullptr);
  ASSERT_NE(b.effect, nullptr);
  EXPECT_NE(a.effect(), b.effect);
  EXPECT_NE(a.effect()->object, b.effect->object);

  // A change on one instance leaves the other as it was.
  const float bFres = b.effect->getParameter(b.effect, 0);
  ASSERT_NE(bFres, 0.9F);
  a.set(0, 0.9F);
  a.setProgram(5);
  EXPECT_EQ(b.effect->getParameter(b.effect, 0), bFres);
  EXPECT_EQ(b.effect->dispatcher(b.effect, vst::effGetProgram, 0, 0, nullptr, 0.0F), 0);

  // A rings for a while, then goes away; B must still work exactly like a fresh instance.
  a.processReplacing(signal);
  a.close();

  zemtest::LoadedPlugin fresh;
  ASSERT_NE(fresh.effect(), nullptr);
  AEffect* fx = b.effect;
  EXPECT_EQ(fx->dispatcher(fx, vst::effIdentify, 0, 0, nullptr, 0.0F),
            fourCharCode('N', 'v', 'E', 'f'));
  for (int32 i = 0; i < kNumParams; ++i) {
    EXPECT_EQ(fx->getParameter(fx, i), fresh.get(i)) << "parameter " << i;
  }

  std::vector<float> in = signal;
  std::vector<float> left(in.size(), 0.0F);
  std::vector<float> right(in.size(), 0.0F);
  float* ins[] = {in.data()};
  float* outs[] = {left.data(), right.data()};
  fx->processReplacing(fx, ins, outs, static_cast<int32>(in.size()));
  const zemtest::Stereo expected = fresh.processReplacing(signal, signal.size());
  ASSERT_TRUE(anyNonZero(expected.left) || anyNonZero(expected.right));
  EXPECT_EQ(left, expected.left);
  EXPECT_EQ(right, expected.right);
}

// ---------------------------------------------------------------------------------------
// The dispatcher.

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(plugin.effect(), nullptr); }

  // Dispatches with a zeroed scratch buffer as ptr and reports whether it stayed zeroed.
  intptr_t dispatchWithScratch(int32 opcode, int32 index, intptr_t value, bool& touched) {
    unsigned char scratch[256] = {};
    const intptr_t answer = plugin.dispatch(opcode, index, value, scratch, 0.0F);
    touched = false;
    for (unsigned char byte : scratch) touched = touched || byte != 0;
    return answer;
  }

  zemtest::LoadedPlugin plugin;
};

TEST_F(Dispatcher, IdentifiesItself) {
  EXPECT_EQ(plugin.dispatch(vst::effIdentify), fourCharCode('N', 'v', 'E', 'f'));
  EXPECT_EQ(plugin.dispatch(vst::effIdentify), 0x4E764566);
}

TEST_F(Dispatcher, AnswersZeroToEditorAndUnknownOpcodes) {
  std::vector<int32> opcodes;
  for (int32 op = vst::effEditGetRect; op <= vst::effEditSleep; ++op) opcodes.push_back(op);
  for (int32 op : {23, 24, 25, 35, 45, 47, 48, 51, 58, 72, 1000, -1, -22,
                   std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()}) {
    opcodes.push_back(op);
  }
  for (int32 op : opcodes) {
    for (intptr_t value : {intptr_t{0}, intptr_t{1}, intptr_t{-1}}) {
      bool touched = false;
      EXPECT_EQ(dispatchWithScratch(op, 1, value, touched), 0)
          << "opcode " << op << " value " << value;
      EXPECT_FALSE(touched) << "opcode " << op << " wrote into the host's buffer";
    }
  }
  // None of them disturbed the instance.
  EXPECT_EQ(plugin.dispatch(vst::effIdentify), fourCharCode('N', 'v', 'E', 'f'));
  EXPECT_EQ(plugin.program(), 0);
}

TEST_F(Dispatcher, AnswersZeroToTheOpcodesThatOnlyNotify) {
  EXPECT_EQ(plugin.dispatch(vst::effOpen), 0);
  EXPECT_EQ(plugin.dispatch(vst::effMainsChanged, 0, 0), 0);
  EXPECT_EQ(plugin.dispatch(vst::effMainsChanged, 0, 1), 0);
  EXPECT_EQ(plugin.dispatch(vst::effSetProgram, 0, 3), 0);
}

TEST_F(Dispatcher, ReportsTheCurrentProgram) {
  EXPECT_EQ(plugin.dispatch(vst::effGetProgram), 0);
  for (int32 p : {7, 15, 0, 1}) {
    plugin.setProgram(p);
    EXPECT_EQ(plugin.dispatch(vst::effGetProgram), p);
  }
}

TEST_F(Dispatcher, IgnoresProgramNumbersOutsideTheBank) {
  plugin.setProgram(7);
  plugin.setProgramName("Seven");
  std::vector<float> before;
  for (int32 i = 0; i < kNumParams; ++i) before.push_back(plugin.get(i));

  // The values with a small number in their low 32 bits catch a narrowing before the test.
  const intptr_t kWide = intptr_t{1} << 32;
  const intptr_t outside[] = {-1,
                              kNumPrograms,
                              kNumPrograms + 1,
                              1000,
                              std::numeric_limits<int32>::max(),
                              std::numeric_limits<int32>::min(),
                              kWide + 3,
                              -kWide + 3,
                              std::numeric_limits<intptr_t>::max(),
                              std::numeric_limits<intptr_t>::min()};
  for (intptr_t value : outside) {
    plugin.dispatch(vst::effSetProgram, 0, value);
    EXPECT_EQ(plugin.program(), 7) << "effSetProgram " << value;
    EXPECT_EQ(plugin.programName(), "Seven") << "effSetProgram " << value;
  }
  for (int32 i = 0; i < kNumParams; ++i) EXPECT_EQ(plugin.get(i), before[i]) << "parameter " << i;
}

TEST_F(Dispatcher, ReportsALevelOfZeroEvenAfterLoudAudio) {
  EXPECT_EQ(plugin.dispatch(vst::effGetVu), 0);
  std::vector<float> loud(4096);
  for (std::size_t i = 0; i < loud.size(); ++i) {
    loud[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  }
  const zemtest::Stereo out = plugin.processReplacing(loud);
  ASSERT_TRUE(anyNonZero(out.left) || anyNonZero(out.right));
  EXPECT_EQ(plugin.dispatch(vst::effGetVu), 0);
  zemtest::Stereo sum{std::vector<float>(loud.size()), std::vector<float>(loud.size())};
  plugin.process(loud, sum);
  EXPECT_EQ(plugin.dispatch(vst::effGetVu), 0);
}

// The effect is tuned for 44100 Hz and never reads what the host reports: an instance
// told another rate and block size sounds exactly like one told nothing.
TEST_F(Dispatcher, AcceptsSampleRateAndBlockSizeAndSoundsTheSame) {
  const float rates[] = {96000.0F,
                         8000.0F,
                         0.0F,
                         -1.0F,
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
  for (float rate : rates)
    EXPECT_EQ(plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate), 0);
  const intptr_t sizes[] = {64, 0, -5, intptr_t{1} << 40, std::numeric_limits<intptr_t>::min()};
  for (intptr_t size : sizes) EXPECT_EQ(plugin.dispatch(vst::effSetBlockSize, 0, size), 0);
  plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0F);
  plugin.dispatch(vst::effSetBlockSize, 0, 128);

  zemtest::LoadedPlugin untouched;
  ASSERT_NE(untouched.effect(), nullptr);
  const std::vector<float> signal = testSignal();
  const zemtest::Stereo told = plugin.processReplacing(signal, 128);
  const zemtest::Stereo plain = untouched.processReplacing(signal, 128);
  ASSERT_TRUE(anyNonZero(plain.left) || anyNonZero(plain.right));
  EXPECT_EQ(told.left, plain.left);
  EXPECT_EQ(told.right, plain.right);
}

// A host that calls through the record with a null record pointer gets nothing back and
// nothing happens: no crash, no output written.
TEST_F(Dispatcher, RecordFunctionsIgnoreANullRecord) {
  AEffect* fx = plugin.effect();
  EXPECT_EQ(fx->dispatcher(nullptr, vst::effIdentify, 0, 0, nullptr, 0.0F), 0);
  EXPECT_EQ(fx->dispatcher(nullptr, vst::effGetProgram, 0, 0, nullptr, 0.0F), 0);
  EXPECT_EQ(fx->dispatcher(nullptr, vst::effClose, 0, 0, nullptr, 0.0F), 0);
  fx->setParameter(nullptr, 0, 0.5F);
  EXPECT_EQ(fx->getParameter(nullptr, 0), 0.0F);

  std::vector<float> in = testSignal(64);
  std::vector<float> left(in.size(), 2.0F);
  std::vector<float> right(in.size(), 2.0F);
  float* ins[] = {in.data()};
  float* outs[] = {left.data(), right.data()};
  fx->processReplacing(nullptr, ins, outs, static_cast<int32>(in.size()));
  fx->process(nullptr, ins, outs, static_cast<int32>(in.size()));
  EXPECT_EQ(left, std::vector<float>(in.size(), 2.0F));
  EXPECT_EQ(right, std::vector<float>(in.size(), 2.0F));

  EXPECT_EQ(plugin.dispatch(vst::effIdentify), fourCharCode('N', 'v', 'E', 'f'));
}

}  // namespace
