#include "tools/lv2_bench/plugin_requests.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

// An LV2 symbol: a C identifier.
bool isSymbol(const std::string& text) {
  if (text.empty()) return false;
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (!letter(text.front())) return false;
  for (char c : text) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The token as a setting, or false when it names a plug-in.
bool readSetting(const std::string& token, ControlSetting& setting) {
  const std::size_t equals = token.find('=');
  if (equals == std::string::npos || !isSymbol(token.substr(0, equals))) return false;
  setting.symbol = token.substr(0, equals);
  const std::string text = token.substr(equals + 1);
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, setting.value);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(setting.value)) {
    throw std::runtime_error("'" + text + "' for '" + setting.symbol + "' is not a number");
  }
  return true;
}

}  // namespace

std::vector<PluginRequest> readPluginRequests(const std::vector<std::string>& arguments) {
  std::vector<PluginRequest> requests;
  for (const std::string& token : arguments) {
    ControlSetting setting;
    if (readSetting(token, setting)) {
      if (requests.empty()) {
        throw std::runtime_error("the setting '" + token + "' comes before any plug-in URI");
      }
      requests.back().settings.push_back(setting);
    } else {
      requests.push_back({token, {}});
    }
  }
  return requests;
}

std::string shortestText(float value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string describeSettings(const std::vector<ControlSetting>& settings) {
  std::string text;
  for (const ControlSetting& setting : settings) {
    text += (text.empty() ? "" : " ") + setting.symbol + "=" + shortestText(setting.value);
  }
  return text;
}
