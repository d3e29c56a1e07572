#pragma once
// A layout as a save writes it, and that text opened again as a file into a
// simulation context of its own, as File > Open reads it: for tests that
// check that what a window changed reaches the file and comes back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "commands/rcommander.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"

namespace zsapptest {

// The text of the context's layout as the save commands write it.
inline std::string SavedLayoutText(rSimContext& context) {
  rMemoryStream s;
  rSimLayoutLoader::Write(&s, context.Simulation.GetWorld(), nullptr);
  return s.GetText();
}

// The layout file at path (a layout text written to a temporary file when
// made from a text), opened in a context of its own.
struct OpenedLayout {
  OpenedLayout() { context.SetCommandManager(&commander); }
  // Opens the file; false with the command's error when it does not open.
  ::testing::AssertionResult Open(const std::string& path) {
    const rUri uri(("file://" + path).c_str());
    if (commander.GetManager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri)))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << ": " << commander.Error().c_str();
  }
  ::testing::AssertionResult OpenText(const std::string& text) {
    const std::string path = folder / "layout.nwm";
    std::ofstream(path, std::ios::binary) << text;
    return Open(path);
  }

  zstest::TempDir folder;
  rCommander commander;
  rSimContext context;
};

}  // namespace zsapptest
