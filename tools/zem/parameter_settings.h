// The settings a user asks for on the command line: a program and parameter values,
// given by the names the plug-in reports or by index.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hosts/vst/plugin_instance.h"

// One parameter value to set. A name is matched against the plug-in's own names when the
// settings are applied, since only the loaded plug-in knows them.
struct ParameterAssignment {
  std::optional<std::string> name;  // set when given by name
  vst::int32 index = 0;             // used when given by index
  float value = 0.0F;
};

struct EffectSettings {
  std::optional<vst::int32> program;
  std::vector<ParameterAssignment> assignments;  // applied in order, after the program
};

// Parses "NAME=VALUE"; throws std::runtime_error on a value that is not a number in 0..1.
ParameterAssignment parseNamedAssignment(const std::string& text);
// Parses "INDEX=VALUE".
ParameterAssignment parseIndexedAssignment(const std::string& text);

// Selects the program, then sets every value. Throws std::runtime_error, naming the valid
// choices, for a program out of range or a name the plug-in does not report.
void applySettings(PluginInstance& plugin, const EffectSettings& settings);

// The index of the parameter with that name, compared case-insensitively with the
// plug-in's padding spaces trimmed; throws listing the valid names when there is none.
vst::int32 findParameter(PluginInstance& plugin, const std::string& name);

// A plug-in text with its padding spaces removed, as names are matched and shown.
std::string trimmed(const std::string& text);

// One "NAME=VALUE" or "INDEX=VALUE" as given on the command line.
struct AssignmentText {
  bool byName;
  std::string text;
};

// The settings of one run from the command line's texts, in the order given: the effect
// derives some values from others already set, so the order is part of the sound.
EffectSettings parseSettings(std::optional<vst::int32> program,
                             const std::vector<AssignmentText>& texts);
