#include "editions/guard_state.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace edition_guard {

namespace {

constexpr char kTerminator = '\xfe';
constexpr char kProgramKey[] = "__dpf_program__";

struct Field {
  std::size_t start;
  std::size_t length;
};

// The fields before the terminator (or the end).
std::vector<Field> fieldsOf(const std::string& bytes) {
  std::vector<Field> fields;
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] != kTerminator) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\0' && bytes[end] != kTerminator) ++end;
    fields.push_back({at, end - at});
    if (end >= bytes.size() || bytes[end] == kTerminator) break;
    at = end + 1;
  }
  return fields;
}

bool isMarker(const std::string& field) {
  auto endsWith = [&](const char* tail) {
    const std::size_t n = std::strlen(tail);
    return field.size() >= n && field.compare(field.size() - n, n, tail) == 0;
  };
  return field.rfind("__dpf_", 0) == 0 && (endsWith("_begin__") || endsWith("_end__"));
}

bool representable(const std::string& field) {
  const char* text = field.c_str();
  char* after = nullptr;
  errno = 0;
  const long whole = std::strtol(text, &after, 10);
  if (after != text && (errno == ERANGE || whole > INT_MAX || whole < INT_MIN)) return false;
  const double number = std::strtod(text, &after);
  return after == text || !std::isfinite(number) || std::fabs(number) <= FLT_MAX;
}

bool isNan(const std::string& field) {
  const char* text = field.c_str();
  char* after = nullptr;
  const double number = std::strtod(text, &after);
  return after != text && std::isnan(number);
}

}  // namespace

std::optional<std::string> readableState(const std::string& bytes) {
  const std::vector<Field> fields = fieldsOf(bytes);
  std::string kept;
  std::size_t copiedTo = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string field = bytes.substr(fields[i].start, fields[i].length);
    if (!representable(field)) return std::nullopt;
    if (isMarker(field) || i + 1 >= fields.size()) continue;
    // A key and its value: a value that is no number goes, with its key.
    const std::string value = bytes.substr(fields[i + 1].start, fields[i + 1].length);
    if (!representable(value)) return std::nullopt;
    if (isNan(value)) {
      kept.append(bytes, copiedTo, fields[i].start - copiedTo);
      std::size_t next = fields[i + 1].start + fields[i + 1].length;
      if (next < bytes.size() && bytes[next] == '\0') ++next;
      copiedTo = next;
    }
    ++i;
  }
  if (copiedTo < bytes.size()) kept.append(bytes, copiedTo, std::string::npos);
  return kept;
}

long programOf(const std::string& bytes) {
  const std::vector<Field> fields = fieldsOf(bytes);
  for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
    if (bytes.compare(fields[i].start, fields[i].length, kProgramKey) != 0) continue;
    const std::string value = bytes.substr(fields[i + 1].start, fields[i + 1].length);
    char* after = nullptr;
    errno = 0;
    const long program = std::strtol(value.c_str(), &after, 10);
    if (after == value.c_str() || errno == ERANGE || program < 0 || program > INT_MAX) return -1;
    return program;
  }
  return -1;
}

}  // namespace edition_guard
