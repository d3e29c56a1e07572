// Inputs found by the expression language's fuzz target (scripts/fuzz)
// replay through the target's own reading without crashing.
#include <gtest/gtest.h>

#include "harness/expression.h"
#include "harness/replay.h"

TEST(FuzzFindings, ExpressionsCompileWithoutCrashing) {
  zsfuzz::ReplayFindings("expression", &zsfuzz::CompileExpression);
}
