// Every index a host might send, every kind of value: what a generic parameter window,
// an automation lane or a damaged session file hands an effect.
#include <cmath>
#include <limits>
#include <random>

#include "tools/validate/guarded_stream.h"
#include "tools/validate/validation_checks.h"

namespace {

// Random values in 0..1 tried on every index, besides the fixed ones.
constexpr int kRandomValues = 3;
// Differences between a value set and the value read back, listed as examples.
constexpr int kListedDifferences = 5;

std::vector<float> probeValues(std::mt19937& random) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> values = {0.0F, 1.0F};
  std::uniform_real_distribution<float> unit(0.0F, 1.0F);
  for (int i = 0; i < kRandomValues; ++i) values.push_back(unit(random));
  for (const float hostile :
       {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 1e30F, -1e30F}) {
    values.push_back(hostile);
  }
  return values;
}

std::string setText(vst::int32 index, float value) {
  return "setParameter(" + std::to_string(index) + ", " + floatText(value) + ")";
}

}  // namespace

void checkParameters(const ValidationSettings& settings, CheckReport& report) {
  PluginLibrary library(settings.plugin);
  std::unique_ptr<PluginInstance> plugin = startedInstance(library);
  std::mt19937 random(0xC0FFEE);
  const vst::int32 count = plugin->numParams();
  int sets = 0;
  int differences = 0;
  int readBacks = 0;
  for (const vst::int32 index : probeIndices(count)) {
    const bool exists = index >= 0 && index < count;
    report.step("getParameter(" + std::to_string(index) + ")");
    const float original = plugin->parameter(index);
    std::vector<float> values = probeValues(random);
    // ... and back to where it was.
    values.push_back(original);
    for (const float value : values) {
      report.step(setText(index, value));
      plugin->setParameter(index, value);
      ++sets;
      const float read = plugin->parameter(index);
      // Only a legal value on a real index is expected back; what an effect makes of
      // any other is its own choice.
      if (exists && value >= 0.0F && value <= 1.0F) {
        ++readBacks;
        if (!(read == value)) {
          ++differences;
          if (differences <= kListedDifferences) {
            report.note("getParameter(" + std::to_string(index) + ") after " +
                        setText(index, value) + " gives " + floatText(read));
          }
        }
      }
      report.step("processing after " + setText(index, value));
      if (const std::string fault = probeBlock(*plugin, static_cast<unsigned>(sets));
          !fault.empty()) {
        report.fail("after " + setText(index, value) + ": " + fault);
      }
    }
  }
  if (differences > 0) {
    report.note("getParameter differs from the value set in " + std::to_string(differences) +
                " of " + std::to_string(readBacks) + " legal sets (information, not a fault)");
  }
  report.seen(std::to_string(sets) + " sets on " + std::to_string(probeIndices(count).size()) +
              " indices (0, 1, random, NaN, +-inf, +-1e30 and back), output finite after each; " +
              std::to_string(readBacks - differences) + " of " + std::to_string(readBacks) +
              " legal sets read back exactly");
}
