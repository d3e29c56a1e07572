// Inputs found by the fuzz targets of feature text, component records,
// pictures, material files and geometry files (scripts/fuzz) replay through
// the targets' own readings without crashing.
#include <gtest/gtest.h>

#include "harness/componentdata.h"
#include "harness/features.h"
#include "harness/geometry.h"
#include "harness/material.h"
#include "harness/picture.h"
#include "harness/replay.h"

TEST(FuzzFindings, FeatureTextReadsWithoutCrashing) { zsfuzz::ReplayFindings("features", &zsfuzz::ReadFeatures); }
TEST(FuzzFindings, ComponentRecordsReadWithoutCrashing) {
  zsfuzz::ReplayFindings("componentdata", &zsfuzz::ReadComponentData);
}
TEST(FuzzFindings, PicturesDecodeWithoutCrashing) { zsfuzz::ReplayFindings("picture", &zsfuzz::ReadPicture); }
TEST(FuzzFindings, MaterialFilesReadWithoutCrashing) {
  zsfuzz::ReplayFindings("material", &zsfuzz::ReadMaterialFile);
}
TEST(FuzzFindings, GeometryFilesReadWithoutCrashing) { zsfuzz::ReplayFindings("geometry", &zsfuzz::ReadGeometry); }
