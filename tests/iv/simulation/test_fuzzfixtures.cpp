// Inputs found by the fuzz targets that need the whole simulation library
// (scripts/fuzz) replay through the targets' own readings without crashing.
// The older layout findings in tests/data/layout/fuzz are read by the layout
// loader's tests.
#include <gtest/gtest.h>

#include "harness/inline.h"
#include "harness/layout.h"
#include "harness/modules.h"
#include "harness/replay.h"
#include "harness/variables.h"
#include "harness/zip.h"

TEST(FuzzFindings, LayoutsReadWithoutCrashing) { zsfuzz::ReplayFindings("layout", &zsfuzz::ReadLayout); }
TEST(FuzzFindings, InlineFilesReadWithoutCrashing) { zsfuzz::ReplayFindings("inline", &zsfuzz::ReadInlineFiles); }
TEST(FuzzFindings, ContainersReadWithoutCrashing) { zsfuzz::ReplayFindings("zip", &zsfuzz::ReadContainer); }
TEST(FuzzFindings, ModuleDescriptionsReadWithoutCrashing) {
  zsfuzz::ReplayFindings("modules", &zsfuzz::ReadModuleDescription);
}
TEST(FuzzFindings, VariableBlocksReadWithoutCrashing) { zsfuzz::ReplayFindings("variables", &zsfuzz::ReadVariables); }
