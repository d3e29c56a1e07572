// Inputs found by the fuzz targets of the foundation's readers (scripts/fuzz)
// replay through the targets' own readings without crashing.
#include <gtest/gtest.h>

#include "../../../fuzz/harness/environment.h"
#include "../../../fuzz/harness/replay.h"
#include "../../../fuzz/harness/sections.h"
#include "../../../fuzz/harness/xml.h"

TEST(FuzzFindings, SectionsReadWithoutCrashing) { zsfuzz::ReplayFindings("sections", &zsfuzz::ReadSections); }
TEST(FuzzFindings, XmlReadsWithoutCrashing) { zsfuzz::ReplayFindings("xml", &zsfuzz::ReadXml); }
TEST(FuzzFindings, EnvironmentFilesReadWithoutCrashing) {
  zsfuzz::ReplayFindings("environment", &zsfuzz::ReadEnvironment);
}
