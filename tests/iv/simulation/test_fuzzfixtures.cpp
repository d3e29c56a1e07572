// Inputs found by the fuzz targets that need the whole simulation library
// (scripts/fuzz) replay through the targets' own readings without crashing.
// The older layout findings in tests/data/layout/fuzz are read by the layout
// loader's tests.
#include <gtest/gtest.h>

#include "harness/cataloguemap.h"
#include "harness/inline.h"
#include "harness/layout.h"
#include "harness/modules.h"
#include "harness/nexrecord.h"
#include "harness/package.h"
#include "harness/replay.h"
#include "harness/support.h"
#include "harness/template.h"
#include "harness/variables.h"
#include "harness/wex.h"
#include "harness/zip.h"

TEST(FuzzFindings, LayoutsReadWithoutCrashing) { zsfuzz::ReplayFindings("layout", &zsfuzz::ReadLayout); }
TEST(FuzzFindings, InlineFilesReadWithoutCrashing) { zsfuzz::ReplayFindings("inline", &zsfuzz::ReadInlineFiles); }
TEST(FuzzFindings, ContainersReadWithoutCrashing) { zsfuzz::ReplayFindings("zip", &zsfuzz::ReadContainer); }
TEST(FuzzFindings, ModuleDescriptionsReadWithoutCrashing) {
  zsfuzz::ReplayFindings("modules", &zsfuzz::ReadModuleDescription);
}
TEST(FuzzFindings, VariableBlocksReadWithoutCrashing) { zsfuzz::ReplayFindings("variables", &zsfuzz::ReadVariables); }
TEST(FuzzFindings, ProgramFilesReadWithoutCrashing) { zsfuzz::ReplayFindings("wex", &zsfuzz::ReadWexProgram); }
TEST(FuzzFindings, TemplatesReadWithoutCrashing) { zsfuzz::ReplayFindings("template", &zsfuzz::ReadTemplate); }
TEST(FuzzFindings, PackagesReadAndInstallWithoutCrashing) { zsfuzz::ReplayFindings("package", &zsfuzz::ReadPackage); }
TEST(FuzzFindings, CatalogueMapsReadWithoutCrashing) {
  zsfuzz::ReplayFindings("cataloguemap", &zsfuzz::ReadCatalogueMapFile);
}
TEST(FuzzFindings, ControllerRecordsDecodeWithoutCrashing) {
  zsfuzz::ReplayFindings("nexrecord", &zsfuzz::ReadNexRecord);
}

// The readings that open what the data names read only data whose names
// stay inside their scratch folder.
TEST(FuzzFindings, NamesThatMayLeaveTheScratchFolderAreRefused) {
  const struct {
    const char* text;
    bool stays;
  } cases[] = {
      {"Template \"/etc/passwd\"", false},
      {"Inline \"../../x.rsc\"", false},
      {"Inline \"sub/../../x.rsc\"", false},
      {"Template \"file:///etc/passwd\"", false},
      {"Program \"moxel:x.xml\"", false},
      {"Template \"\\\\etc\\\\passwd\"", false},
      {"Template \"//host/x.rsc\"", false},
      {"Template\n/x.rsc", false},
      {"Inline \"sub/b.rsc\"\nValue \"a/2\"", true},
      {"<ITEM NAME=\"a\" RESOURCE=\"a.rsc\"/>\n</COMPONENT_DATA>\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(zsfuzz::NamesStayInScratch(c.text), c.stays) << c.text;
}
