/*
 * Builds the small world the interface tests run on. Components go in first, then sections whose
 * fields point at a component's container and signal, then the interface that carries them.
 * Resolving comes last, over the whole world, once every behaviour is in place.
 */
#include "interfacefixture.h"

namespace ifx {

World::World() = default;

Component World::Add(const char* name) {
  Component c;
  c.node = new rSimResource;
  c.node->SetName(name);
  world.AddLastChild(c.node);
  c.container = new rSimContainer;
  c.container->SetName("Box");
  c.node->AddFunctionality(c.container);
  c.signal = new rTSimSignal<bool>;
  c.signal->SetName("Ready");
  c.node->AddFunctionality(c.signal);
  return c;
}

rSimInterfaceSection* World::FlowSignalSection(const Component& c, std::uint16_t port) {
  auto* section = new rSimInterfaceSection;
  auto* flow = new rSimFlowField;
  flow->SetFunctionality(c.container);
  flow->SetPort(port);
  section->AddField(flow);
  auto* signal = new rSimSignalField;
  signal->SetSignal(c.signal);
  section->AddField(signal);
  return section;
}

// The interface joins its component before the sections join it. A null section is skipped, so s1
// alone gives one section.
rSimInterface* World::AddInterface(const Component& c, rSimInterfaceSection* s1, rSimInterfaceSection* s2) {
  auto* i = new rSimInterface;
  i->SetName("Plug");
  c.node->AddFunctionality(i);
  if (s1) i->AddSection(s1);
  if (s2) i->AddSection(s2);
  return i;
}

void World::Resolve() { world.ResolveFunctions(); }

std::string ContentText(rSimInterface* i) {
  rMemoryStream s;
  i->WriteContent(&s);
  return s.GetText();
}

}  // namespace ifx
