// What the guards in front of DPF's wrappers know of DPF's saved state: fields separated by
// NUL characters up to a 0xFE terminator, the program as "__dpf_program__" and its number,
// each parameter as its symbol and its number, between section markers of their own.
#pragma once

#include <optional>
#include <string>

namespace edition_guard {

// The state as DPF may read it: nullopt when a number in it lies beyond an int or a float
// (DPF reads numbers with atoi and atof into a float, where such a number is undefined, and
// the edition never saves one); otherwise the same state without the fields whose value
// is no number at all (NaN), which DPF would otherwise store and report back.
std::optional<std::string> readableState(const std::string& bytes);

// The program the state names, or -1 when it names none.
long programOf(const std::string& bytes);

}  // namespace edition_guard
