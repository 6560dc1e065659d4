// Checks of the numbers given on the command line. NaN and the infinities are no length,
// level or time; every finite number within an option's range is one, however small.
#pragma once

#include <CLI/CLI.hpp>

// Accepts a finite decimal (or hexadecimal) number from `lowest` to `highest`; the error
// says which of the two it is not.
CLI::Validator finiteWithin(double lowest, double highest);
