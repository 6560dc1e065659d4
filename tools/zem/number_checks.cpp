#include "tools/zem/number_checks.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

std::string shown(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

CLI::Validator finiteWithin(double lowest, double highest) {
  const std::string range = shown(lowest) + " to " + shown(highest);
  return CLI::Validator(
      [lowest, highest, range](std::string& input) -> std::string {
        const char* begin = input.c_str();
        char* end = nullptr;
        // strtod reports an underflow as a range error but still answers the nearest
        // value, a denormal or zero: that is a fine, finite number. An overflow answers
        // an infinity, which is out of range; only "inf" spelled out is no finite number.
        errno = 0;
        const double value = std::strtod(begin, &end);
        const bool overflow = errno == ERANGE && std::isinf(value);
        const bool whole = !input.empty() && end == begin + input.size() &&
                           std::isspace(static_cast<unsigned char>(input[0])) == 0;
        if (!whole) return "'" + input + "' is not a number";
        if (!std::isfinite(value) && !overflow) return "'" + input + "' is not a finite number";
        if (value < lowest || value > highest) return input + " is outside " + range;
        return std::string();
      },
      "number from " + range);
}
