// Inputs found by the fuzz targets of the foundation's readers (scripts/fuzz)
// replay through the targets' own readings without crashing.
#include <gtest/gtest.h>

#include "harness/environment.h"
#include "harness/replay.h"
#include "harness/sections.h"
#include "harness/xml.h"

TEST(FuzzFindings, SectionsReadWithoutCrashing) { zsfuzz::ReplayFindings("sections", &zsfuzz::ReadSections); }
TEST(FuzzFindings, XmlReadsWithoutCrashing) { zsfuzz::ReplayFindings("xml", &zsfuzz::ReadXml); }
TEST(FuzzFindings, EnvironmentFilesReadWithoutCrashing) {
  zsfuzz::ReplayFindings("environment", &zsfuzz::ReadEnvironment);
}
