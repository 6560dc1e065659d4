// The plug-ins lv2_bench is asked to measure, as the command line names them: each URI
// followed by the control settings that make it do the work being compared,
//   urn:zem:zem http://calf.sourceforge.net/plugins/Filter mode=1 res=4
// A setting is SYMBOL=VALUE with the control's LV2 symbol; a URI always holds a colon and a
// symbol never does, so the two cannot be mistaken for each other.
#pragma once

#include <string>
#include <vector>

struct ControlSetting {
  std::string symbol;
  float value;
};

struct PluginRequest {
  std::string uri;
  std::vector<ControlSetting> settings;  // in the order given; a later one wins
};

// Throws std::runtime_error for a setting before any URI, or one whose value is not a
// finite number.
std::vector<PluginRequest> readPluginRequests(const std::vector<std::string>& arguments);

// The shortest text that reads back as `value`.
std::string shortestText(float value);

// "a=1 b=0.5", as given.
std::string describeSettings(const std::vector<ControlSetting>& settings);
