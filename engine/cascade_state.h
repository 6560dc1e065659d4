// The four states of the filter cascade, as floats, as the rings hold them. The block loop
// keeps them in registers and hands them back to the rings when a block ends.
#pragma once

struct CascadeState {
  float stage1Second, stage1First;
  float stage2Second, stage2First;
};
