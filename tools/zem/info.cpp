/*
 * Loads a plug-in, takes a snapshot of what it reports and prints that as a table or as JSON.
 * inspect does the querying and fills one view, from which both printers work, so the two forms
 * show the same data. The table replaces control characters in the plug-in's texts and trims
 * padding from the parameter columns; the JSON keeps the raw texts beside trimmed ones. The
 * editions' presets come from zem's own tables and appear when no other plug-in was named.
 */
#include "tools/zem/info.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/vst/plugin_library.h"
#include "params/presets.h"
#include "tools/zem/json_text.h"
#include "tools/zem/parameter_settings.h"

namespace {

// A bank this long is listed in part: a listing is for reading.
constexpr vst::int32 kMaxListed = 1024;

struct ParameterView {
  vst::int32 index;
  std::string name;
  std::string label;
  std::string display;
  float value;
};

struct ProgramView {
  vst::int32 index;
  std::string name;
};

// The record is held by value, copied before inspect steps through the programs, so the printed
// header fields show the plug-in as it was then.
struct PluginView {
  std::string path;
  vst::AEffect record;
  std::vector<ParameterView> parameters;
  std::vector<ProgramView> programs;
  bool ours = false;  // the built library, whose editions' presets zem knows
};

// Reads everything a host's generic display would show. Program names are read by
// selecting each program in turn, the only way the interface's first version offers;
// the parameters are read first, as the starting program left them.
PluginView inspect(PluginInstance& plugin, const std::string& path) {
  PluginView view{path, plugin.record(), {}, {}};
  // Long banks are cut here, not in the printers: of 1030 parameters the first 1024 are read, and
  // the table then reports 6 more. JSON gives the full count in numParams.
  for (vst::int32 index = 0; index < std::min(plugin.numParams(), kMaxListed); ++index) {
    view.parameters.push_back({index, plugin.parameterName(index), plugin.parameterLabel(index),
                               plugin.parameterDisplay(index), plugin.parameter(index)});
  }
  // Reading the names changes the selected program, so the first selection is remembered and put
  // back below. A plug-in without programs gets no setProgram call at all.
  const vst::int32 startingProgram = plugin.program();
  for (vst::int32 index = 0; index < std::min(plugin.numPrograms(), kMaxListed); ++index) {
    plugin.setProgram(index);
    view.programs.push_back({index, plugin.programName()});
  }
  if (plugin.numPrograms() > 0) plugin.setProgram(startingProgram);
  return view;
}

// A four-character code as text, with unprintable bytes shown as '.'.
std::string fourCharText(vst::int32 code) {
  std::string text;
  // Takes the highest byte first, so 0x41424344 reads "ABCD" and 0x41420044 reads "AB.D". The
  // result is four characters long whatever the code. Going through unsigned keeps the shift well
  // defined for negative codes.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte =
        static_cast<unsigned char>((static_cast<std::uint32_t>(code) >> shift) & 0xFFU);
    text += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
  }
  return text;
}

// A plug-in's text made safe for a terminal: control characters could move the cursor or
// change colours.
std::string printable(const std::string& text) {
  std::string safe = text;
  // Replaces byte for byte and so keeps the length, which printText relies on: it measures its
  // columns on texts that have not been through here. Bytes from 0x80 up pass unchanged, which
  // leaves UTF-8 names readable.
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return safe;
}

// The shortest decimal that reads back as the same float: 0.1 rather than 0.100000001.
std::string jsonNumber(float value) {
  // JSON has no way to write infinity or NaN.
  if (!std::isfinite(value)) return "null";
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so the end has to come from the returned pointer.
  return std::string(text, written.ptr);
}

// A text as the plug-in wrote it, and trimmed of its padding as a reader wants it.
std::string jsonTexts(const char* key, const char* rawKey, const std::string& text) {
  // Gives two members without braces or a trailing comma, to be placed inside an object. "Gain  "
  // under name and rawName comes out once as "Gain" and once with its blanks. The keys are not
  // escaped, so they must be plain literals.
  return std::string("\"") + key + "\": " + jsonString(trimmed(text)) + ", \"" + rawKey +
         "\": " + jsonString(text);
}

std::string flagNames(vst::int32 flags) {
  // Names are added with a leading blank, and substr(1) drops the first one: both flags give "
  // (level-meter replacing)". Other bits show up just in the number printed in front.
  std::string names;
  if ((flags & vst::effFlagsHasVu) != 0) names += " level-meter";
  if ((flags & vst::effFlagsCanReplacing) != 0) names += " replacing";
  return names.empty() ? "" : " (" + names.substr(1) + ")";
}

// Goes by the function pointers the record really holds, not by its flags, so a disagreement
// between the two is visible in the output.
std::string processingNames(const vst::AEffect& record) {
  std::string names;
  if (record.process != nullptr) names += "process (accumulating)";
  if (record.processReplacing != nullptr) {
    names += std::string(names.empty() ? "" : ", ") + "processReplacing";
  }
  return names.empty() ? "none" : names;
}

void printText(const PluginView& view) {
  const vst::AEffect& r = view.record;
  std::printf("plug-in        %s\n", printable(view.path).c_str());
  std::printf("unique ID      '%s' (%d)\n", fourCharText(r.uniqueID).c_str(), r.uniqueID);
  std::printf("version        %d\n", r.version);
  std::printf("magic          '%s'\n", fourCharText(r.magic).c_str());
  std::printf("inputs         %d\n", r.numInputs);
  std::printf("outputs        %d\n", r.numOutputs);
  std::printf("flags          %d%s\n", r.flags, flagNames(r.flags).c_str());
  std::printf("processing     %s\n", processingNames(r).c_str());
  std::printf("initial delay  %d samples\n", r.initialDelay);
  std::printf("programs       %d\n", r.numPrograms);
  std::printf("parameters     %d\n", r.numParams);

  // Columns as wide as their longest entry, so the table lines up whatever the texts.
  std::size_t nameWidth = 4;
  std::size_t labelWidth = 5;
  std::size_t displayWidth = 4;
  for (const ParameterView& p : view.parameters) {
    nameWidth = std::max(nameWidth, trimmed(p.name).size());
    labelWidth = std::max(labelWidth, trimmed(p.label).size());
    displayWidth = std::max(displayWidth, trimmed(p.display).size());
  }
  // The '*' width in printf must be an int; a size_t passed there would be undefined behaviour.
  const auto column = [](std::size_t width) { return static_cast<int>(width); };
  std::printf("\n  %5s  %-*s  %-*s  %-*s  %s\n", "index", column(nameWidth), "name",
              column(displayWidth), "shown", column(labelWidth), "label", "value");
  for (const ParameterView& p : view.parameters) {
    std::printf("  %5d  %-*s  %-*s  %-*s  %.6g\n", p.index, column(nameWidth),
                printable(trimmed(p.name)).c_str(), column(displayWidth),
                printable(trimmed(p.display)).c_str(), column(labelWidth),
                printable(trimmed(p.label)).c_str(), static_cast<double>(p.value));
  }
  if (r.numParams > kMaxListed) std::printf("  (%d more not listed)\n", r.numParams - kMaxListed);

  std::printf("\n  %7s  %s\n", "program", "name");
  for (const ProgramView& p : view.programs) {
    std::printf("  %7d  %s\n", p.index, printable(p.name).c_str());
  }
  if (r.numPrograms > kMaxListed) {
    std::printf("  (%d more not listed)\n", r.numPrograms - kMaxListed);
  }
}

// The presets of the VST3, LV2 and CLAP editions, which zem render --preset plays.
void printEditionPresets(bool json) {
  // This form is a fragment of printJson's object and ends in a comma, so another member has to
  // follow it. printJson therefore calls it ahead of "programs".
  if (json) {
    std::printf("  \"editionPresets\": [");
    for (std::uint32_t p = 0; p < edition::presetCount(); ++p)
      std::printf("%s%s", p == 0 ? "" : ", ", jsonString(edition::presetAt(p).name).c_str());
    std::printf("],\n");
    return;
  }
  std::printf("\n  %7s  %s\n", "preset", "name (the editions'; zem render --preset NAME)");
  for (std::uint32_t p = 0; p < edition::presetCount(); ++p)
    std::printf("  %7u  %s\n", p, edition::presetAt(p).name);
}

// Texts go through jsonString without printable, so control characters are not turned into '?' as
// they are in the table.
void printJson(const PluginView& view) {
  const vst::AEffect& r = view.record;
  std::printf("{\n  \"plugin\": %s,\n", jsonString(view.path).c_str());
  std::printf("  \"magic\": %s,\n", jsonString(fourCharText(r.magic)).c_str());
  std::printf("  \"uniqueID\": %d,\n  \"uniqueIDText\": %s,\n", r.uniqueID,
              jsonString(fourCharText(r.uniqueID)).c_str());
  std::printf("  \"version\": %d,\n", r.version);
  std::printf("  \"numPrograms\": %d,\n  \"numParams\": %d,\n", r.numPrograms, r.numParams);
  std::printf("  \"numInputs\": %d,\n  \"numOutputs\": %d,\n", r.numInputs, r.numOutputs);
  std::printf("  \"flags\": %d,\n  \"initialDelay\": %d,\n", r.flags, r.initialDelay);
  std::printf("  \"realQualities\": %d,\n  \"offQualities\": %d,\n", r.realQualities,
              r.offQualities);
  std::printf("  \"ioRatio\": %s,\n", jsonNumber(r.ioRatio).c_str());
  std::printf("  \"hasProcess\": %s,\n  \"hasProcessReplacing\": %s,\n",
              r.process != nullptr ? "true" : "false",
              r.processReplacing != nullptr ? "true" : "false");
  std::printf("  \"parameters\": [");
  for (std::size_t i = 0; i < view.parameters.size(); ++i) {
    const ParameterView& p = view.parameters[i];
    // The comma goes in front of the second and later entries, since JSON allows none after the
    // last; an empty list stays valid too.
    std::printf("%s\n    {\"index\": %d, %s, %s, %s, \"value\": %s}", i == 0 ? "" : ",", p.index,
                jsonTexts("name", "rawName", p.name).c_str(),
                jsonTexts("label", "rawLabel", p.label).c_str(),
                jsonTexts("display", "rawDisplay", p.display).c_str(), jsonNumber(p.value).c_str());
  }
  std::printf("\n  ],\n");
  if (view.ours) printEditionPresets(true);
  std::printf("  \"programs\": [");
  // Entries follow the order of inspect's loop, so "index" equals the place in the array.
  for (std::size_t i = 0; i < view.programs.size(); ++i) {
    const ProgramView& p = view.programs[i];
    std::printf("%s\n    {\"index\": %d, %s}", i == 0 ? "" : ",", p.index,
                jsonTexts("name", "rawName", p.name).c_str());
  }
  std::printf("\n  ]\n}\n");
}

}  // namespace

void defineInfoCommand(CLI::App& command, InfoOptions& options) {
  // CLI11 keeps references to these fields and fills them while parsing, so options must outlive
  // the command's parse.
  command.add_option("--plugin", options.plugin, "plug-in to load instead of the built one")
      ->type_name("PATH");
  command.add_flag("--json", options.json, "print JSON instead of a table");
}

void runInfo(const InfoOptions& options) {
  PluginLibrary library(PluginLibrary::chosenPath(options.plugin));
  // Declared after the library and therefore destroyed before it: the instance's code lives in the
  // loaded module and must still be there when the instance goes.
  const std::unique_ptr<PluginInstance> plugin = library.createInstance();
  PluginView view = inspect(*plugin, library.path().string());
  // Decided by the option alone: naming a path, even that of the built plug-in, leaves the
  // editions' presets out.
  view.ours = options.plugin.empty();
  if (options.json) {
    printJson(view);
  } else {
    printText(view);
    // The table gets its presets after everything else, whereas printJson has to place them inside
    // its object.
    if (view.ours) printEditionPresets(false);
  }
}
