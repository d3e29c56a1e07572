/*
 * Wires a simulation, its selections and two commands into one command manager, so that a test can
 * load a layout by command and compare the world as text. A failed command's message reaches
 * lastError through the manager's error event. The free helpers need no desk.
 */
#include "layoutfixture.h"

#include <filesystem>

#include "service/rselection.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"

namespace layoutfx {

Desk::Desk() {
  worldSelection.SetWorldRootNode(sim.GetWorld());
  application.SetSimulation(&sim);
  manager.GetSelectionPool()->Register(&worldSelection);
  manager.GetSelectionPool()->Register(&resourceSelection);
  manager.GetSelectionPool()->Register(&application);
  manager.RegisterCommand("simLoadLayout", &load);
  manager.RegisterCommand("simCheckResourceNames", &check);
  Connect(manager.GetErrorEvent(), this, &Desk::OnError, &client);
}

// The selections are declared after the manager and so die before it; its pool must let go of them
// first.
Desk::~Desk() {
  manager.GetSelectionPool()->UnRegister(&application);
  manager.GetSelectionPool()->UnRegister(&resourceSelection);
  manager.GetSelectionPool()->UnRegister(&worldSelection);
}

bool Desk::Load(const rUri& uri) {
  // Cleared first, so that text found afterwards comes from this load and not an earlier one.
  lastError.clear();
  return manager.Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri));
}

rSimNode* Desk::World() { return sim.GetWorld(); }

std::string Desk::LayoutText() {
  rMemoryStream s;
  rSimLayoutLoader::Write(&s, sim.GetWorld(), nullptr);
  return s.GetText();
}

int Desk::TopCount() {
  int n = 0;
  for (rSimNode* c = sim.GetWorld()->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
  return n;
}

std::string ComponentText(rSimNode* node) {
  rMemoryStream s;
  rSimLayoutLoader::WriteComponent(&s, node);
  return s.GetText();
}

rSimResource* AddComponent(rSimNode* parent, const char* name) {
  auto* r = new rSimResource;
  r->SetName(name);
  parent->AddLastChild(r);
  return r;
}

}  // namespace layoutfx
