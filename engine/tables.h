// The module-wide lookup tables, shared read-only by every instance.
#pragma once

#include <cstddef>

constexpr std::size_t kTableSize = 512;

// CotTable[i] = cot(0.003068 × i): the prewarping factor of the filter sections.
// Entry 0 is +infinity; the step overshoots π/1024 slightly, so entry 256 is just under 1.
extern float CotTable[kTableSize];

// CosTable[i] = 0.5 × (1 − cos(0.0122718 × i)): one period of a raised cosine, rising
// from 0 at entry 0 to 1 at entry 256 and back; the sine sweep reads its shape from it.
extern float CosTable[kTableSize];

// Fills both tables the first time it is called, safely from any number of threads;
// later calls return at once and never write the tables again.
void fillTables();
