#include <gtest/gtest.h>

#include <cmath>

#include "engine/zem.h"
#include "tests/support/loaded_plugin.h"

TEST(TablesSmoke, Example) {
  ZEM zem(zemtest::acceptingHost);
  zem.fResonance = 0.25F;
  zem.fQ = 0.1F;
  zem.poleMode = 0;
  zem.CalcAB();
  zem.fFreq = 0.1F;
  zem.CalcFil();
  printf("W1 %.7g W2 %.7g L %.7g C %.7g G1 %.7g B1 %.7g A1 %.7g G2 %.7g B2 %.7g A2 %.7g\n", zem.fW1,
         zem.fW2, zem.fLimit, zem.fCeiling, zem.fG1, zem.fB1, zem.fA1, zem.fG2, zem.fB2, zem.fA2);
  printf("cot .5 %.7g .25 %.7g .85 %.7g T256 %.7g\n", ZEM::cot(0.5F), ZEM::cot(0.25F),
         ZEM::cot(0.85F), CotTable[256]);
}
