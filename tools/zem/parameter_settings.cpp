#include "tools/zem/parameter_settings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace {

// Host parameter values are normalised: every value a host sends lies in 0..1.
constexpr float kLowestValue = 0.0F;
constexpr float kHighestValue = 1.0F;

struct SplitAssignment {
  std::string target;
  std::string value;
};

SplitAssignment splitAssignment(const std::string& text, const char* form) {
  // The value never holds '=', a plug-in's name might.
  const std::size_t equals = text.rfind('=');
  if (equals == std::string::npos || equals == 0) {
    throw std::runtime_error("'" + text + "' is not of the form " + form);
  }
  return {text.substr(0, equals), text.substr(equals + 1)};
}

float parseValue(const std::string& text, const std::string& target) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtof reports an underflow as a range error, yet answers the nearest float, a
  // denormal or zero: a fine value in 0..1. An overflow answers an infinity, which the
  // range check below refuses; only "inf" itself, spelled out, is no finite number.
  errno = 0;
  const float value = std::strtof(begin, &end);
  const bool overflow = errno == ERANGE && std::isinf(value);
  const bool number = !text.empty() && end == begin + text.size() &&
                      !std::isspace(static_cast<unsigned char>(text[0]));
  if (!number) {
    throw std::runtime_error("value '" + text + "' for '" + target + "' is not a number");
  }
  if (std::isnan(value) || (std::isinf(value) && !overflow)) {
    throw std::runtime_error("value '" + text + "' for '" + target + "' is not a finite number");
  }
  if (value < kLowestValue || value > kHighestValue) {
    throw std::runtime_error("value " + text + " for '" + target + "' is outside 0 to 1");
  }
  return value;
}

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string trimmed(const std::string& text) {
  const auto isPadding = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isPadding(text[begin])) ++begin;
  while (end > begin && isPadding(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

ParameterAssignment parseNamedAssignment(const std::string& text) {
  const SplitAssignment split = splitAssignment(text, "NAME=VALUE");
  ParameterAssignment assignment;
  assignment.name = trimmed(split.target);
  assignment.value = parseValue(split.value, split.target);
  return assignment;
}

ParameterAssignment parseIndexedAssignment(const std::string& text) {
  const SplitAssignment split = splitAssignment(text, "INDEX=VALUE");
  const char* begin = split.target.c_str();
  char* end = nullptr;
  errno = 0;
  const long index = std::strtol(begin, &end, 10);
  if (end != begin + split.target.size() || errno != 0 || index < 0 ||
      index > std::numeric_limits<vst::int32>::max() || !std::isdigit(split.target[0])) {
    throw std::runtime_error("parameter index '" + split.target + "' is not a whole number");
  }
  ParameterAssignment assignment;
  assignment.index = static_cast<vst::int32>(index);
  assignment.value = parseValue(split.value, split.target);
  return assignment;
}

vst::int32 findParameter(PluginInstance& plugin, const std::string& name) {
  const std::string wanted = trimmed(name);
  std::string validNames;
  for (vst::int32 index = 0; index < plugin.numParams(); ++index) {
    const std::string candidate = trimmed(plugin.parameterName(index));
    if (sameName(candidate, wanted)) return index;
    validNames += (index == 0 ? "" : ", ") + candidate;
  }
  throw std::runtime_error("the plug-in has no parameter named '" + wanted +
                           "'; its parameters are: " + validNames);
}

void applySettings(PluginInstance& plugin, const EffectSettings& settings) {
  if (settings.program) {
    const vst::int32 program = *settings.program;
    if (program < 0 || program >= plugin.numPrograms()) {
      const std::string valid =
          plugin.numPrograms() == 0
              ? "the plug-in has no programs"
              : "the plug-in has programs 0 to " + std::to_string(plugin.numPrograms() - 1);
      throw std::runtime_error("program " + std::to_string(program) + " is out of range: " + valid);
    }
    plugin.setProgram(program);
  }
  for (const ParameterAssignment& assignment : settings.assignments) {
    const vst::int32 index =
        assignment.name ? findParameter(plugin, *assignment.name) : assignment.index;
    plugin.setParameter(index, assignment.value);
  }
}

EffectSettings parseSettings(std::optional<vst::int32> program,
                             const std::vector<AssignmentText>& texts) {
  EffectSettings settings;
  settings.program = program;
  for (const AssignmentText& given : texts) {
    settings.assignments.push_back(given.byName ? parseNamedAssignment(given.text)
                                                : parseIndexedAssignment(given.text));
  }
  return settings;
}
