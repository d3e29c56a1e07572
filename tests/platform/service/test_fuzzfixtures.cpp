// Inputs found by the fuzz targets of feature text and component records
// (scripts/fuzz) replay through the targets' own readings without crashing.
#include <gtest/gtest.h>

#include "harness/componentdata.h"
#include "harness/features.h"
#include "harness/replay.h"

TEST(FuzzFindings, FeatureTextReadsWithoutCrashing) { zsfuzz::ReplayFindings("features", &zsfuzz::ReadFeatures); }
TEST(FuzzFindings, ComponentRecordsReadWithoutCrashing) {
  zsfuzz::ReplayFindings("componentdata", &zsfuzz::ReadComponentData);
}
