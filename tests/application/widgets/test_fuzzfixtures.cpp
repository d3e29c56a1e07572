// Inputs found by the fuzz targets of the program's readers (scripts/fuzz)
// replay through the targets' own readings without crashing.
#include <gtest/gtest.h>

#include "harness/ini.h"
#include "harness/replay.h"
#include "harness/tga.h"
#include "harness/wizard.h"

TEST(FuzzFindings, IniFilesReadWithoutCrashing) { zsfuzz::ReplayFindings("ini", &zsfuzz::ReadIniFile); }
TEST(FuzzFindings, TgaPicturesDecodeWithoutCrashing) { zsfuzz::ReplayFindings("tga", &zsfuzz::ReadTga); }
TEST(FuzzFindings, WizardFilesReadWithoutCrashing) { zsfuzz::ReplayFindings("wizard", &zsfuzz::ReadWizard); }
