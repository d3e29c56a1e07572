#pragma once
// A small desk for the loading tests: a top object with its world, a command
// manager with the world, component and application selections, and the
// commands "simLoadLayout" and "simCheckResourceNames" registered as the
// program registers them.
#include <string>

#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rcheckresourcenamescommand.h"
#include "simulation/commands/rloadlayoutcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "testsupport.h"

class rSimNode;
class rSimResource;

namespace layoutfx {

struct Desk {
  Desk();
  ~Desk();

  // Runs "simLoadLayout" with the address; false when the command failed
  // (the error text is then in lastError).
  bool Load(const rUri& uri);
  bool Load(const std::string& path) { return Load(rUri(path.c_str())); }
  // The world written as a layout file (without the information block).
  std::string LayoutText();
  // Number of components directly under the world.
  int TopCount();
  rSimNode* World();

  Kinetra sim;
  rCommandManager manager;
  rSimWorldSelection worldSelection;
  rSimResourceSelection resourceSelection;
  KinetraApplicationData application;
  rLoadLayoutCommand load;
  rCheckResourceNamesCommand check;
  rEventClient client;
  std::string lastError;

private:
  void OnError(int, const rString& text) { lastError = text.Str(); }
};

// Writes the node as a component file into a string.
std::string ComponentText(rSimNode* node);

// A new component of that name, appended under parent (which owns it).
rSimResource* AddComponent(rSimNode* parent, const char* name);

}  // namespace layoutfx
