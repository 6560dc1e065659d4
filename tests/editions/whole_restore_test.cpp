// A host changing every setting at once while another thread plays, through the CLAP
// edition's binary interface, by restoring a saved state or by flushing one event per
// parameter: every block must sound like the settings before the change or the settings
// after it, never like a change partly made.
//
// The two states differ in every value but MIX and Poles, which stay at the fully dry
// four-pole mix: then each block's output is the input scaled by Input's gain and split
// by PAN, with no memory of earlier blocks, so a block played with either state's values
// equals that state's reference block sample for sample. A block played halfway through a
// change hears the program's values, or some of each state's, and matches neither.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/clap/clap_module.h"
#include "hosts/clap/clap_plugin.h"
#include "params/edition_parameters.h"

namespace zemtest {
namespace {

constexpr std::uint32_t kFrames = 32;

const claphost::ClapModule& module() {
  static const claphost::ClapModule m(ZEM_CLAP_PATH);
  return m;
}

struct Setting {
  const char* name;
  double first, second;
};

// Plain values, as CLAP carries them.
const Setting kSettings[] = {
    {"Fres", 0.2, 0.7},
    {"Resonance", 0.3, 0.8},
    {"Q", 0.4, 0.9},
    {"SweepTime", 0.1, 0.6},
    {"SweepRange", 0.2, 0.7},
    {"SWEEP", 0.0, 1.0},
    {"PAN", 0.0, 1.0},
    {"MIX", 1.0, 1.0},
    {"Poles", edition::kFourPolesValue, edition::kFourPolesValue},
    {"Input", -30.0, 6.0},
};

struct Block {
  std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
  bool operator==(const Block& other) const { return left == other.left && right == other.right; }
};

class Edition : public claphost::ClapPlugin {
 public:
  Edition() : ClapPlugin(module()) {
    EXPECT_TRUE(activate(48000.0, 1, kFrames));
    EXPECT_TRUE(startProcessing());
    for (std::uint32_t i = 0; i < kFrames; ++i)
      input_[i] = 0.5F * static_cast<float>(std::sin(0.37 * (i + 1)));
  }

  // Every setting's first (or second) value, as events.
  void addSettings(claphost::EventList& events, bool second) const {
    for (const Setting& s : kSettings) {
      const auto id = parameterId(s.name);
      EXPECT_TRUE(id.has_value()) << s.name;
      if (id) events.addParameterValue(*id, second ? s.second : s.first);
    }
  }

  // The state after every setting took its first (or second) value.
  std::string stateWith(bool second) {
    claphost::EventList events;
    addSettings(events, second);
    Block ignored;
    play(ignored, events.list());
    const std::optional<std::string> state = saveState();
    EXPECT_TRUE(state.has_value());
    return state.value_or(std::string());
  }

  void play(Block& block, const clap_input_events_t* events = nullptr) {
    const float* in[] = {input_.data()};
    float* out[] = {block.left.data(), block.right.data()};
    process(in, 1, out, 2, kFrames, events);
  }

  // A block played with `state` restored and settled.
  Block referenceFor(const std::string& state) {
    EXPECT_TRUE(loadState(state));
    Block block;
    for (int i = 0; i < 4; ++i) play(block);
    return block;
  }

 private:
  std::vector<float> input_ = std::vector<float>(kFrames);
};

bool discard(const clap_output_events_t*, const clap_event_header_t*) {
  return true;
}
const clap_output_events_t kDiscarded = {nullptr, discard};

// One way a host moves every setting to the first (or second) state's values.
struct Case {
  const char* name;
  void (*change)(Edition& p, const std::string& state, const claphost::EventList& events);
};

const Case kCases[] = {
    {"state_load", [](Edition& p, const std::string& state,
                      const claphost::EventList&) { EXPECT_TRUE(p.loadState(state)); }},
    {"params_flush",
     [](Edition& p, const std::string&, const claphost::EventList& events) {
       p.params()->flush(p.plugin(), events.list(), &kDiscarded);
     }},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class WholeChange : public testing::TestWithParam<Case> {};

TEST_P(WholeChange, EveryBlockPlaysTheSettingsBeforeOrAfter) {
  Edition p;
  const std::string first = p.stateWith(false);
  const std::string second = p.stateWith(true);
  ASSERT_NE(first, second);
  claphost::EventList firstEvents, secondEvents;
  p.addSettings(firstEvents, false);
  p.addSettings(secondEvents, true);
  const Block firstBlock = p.referenceFor(first);
  const Block secondBlock = p.referenceFor(second);
  ASSERT_FALSE(firstBlock == secondBlock);

  std::atomic<bool> done{false};
  int blocks = 0, mixed = 0;
  std::thread audio([&] {
    Block block;
    while (!done.load()) {
      p.play(block);
      ++blocks;
      if (!(block == firstBlock) && !(block == secondBlock)) ++mixed;
      // A moment between blocks, in which a flush finds DPF free and goes in.
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 4000; ++i) {
    const bool toFirst = i % 2 == 0;
    GetParam().change(p, toFirst ? first : second, toFirst ? firstEvents : secondEvents);
  }
  done.store(true);
  audio.join();
  EXPECT_EQ(mixed, 0) << "of " << blocks << " blocks";
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeChange, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace zemtest
