/*
 * Joins a behaviour and a tool list in one object: resolving and writing run the behaviour's part
 * first and then the list's, while reading hands each key to one of the two.
 */
#include "simulation/control/rtoolcontainer.h"

#include "foundation/rstream.h"

rToolContainer::rToolContainer() : tools_("Tools", this) { AddVariable(&tools_); }

rToolContainer::rToolContainer(const rToolContainer& o)
    : rFunctionality(o), rSimToolList(o), tools_("Tools", this) {
  // The copy's variable refers to its own list, not the source's.
  AddVariable(&tools_);
}

rToolContainer::~rToolContainer() { UnConnectAll(); }

void rToolContainer::Resolve() {
  rFunctionality::Resolve();
  SetValid();
  rSimToolList::Resolve(this);
}

void rToolContainer::Evaluate() {
  for (int i = 0; i < GetToolCount(); ++i)
    if (rSimBaseFrame* f = GetToolAt(i)) f->Evaluate();
}

rSimNode* rToolContainer::GetDefaultToolNode() { return GetNode(); }

bool rToolContainer::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Tools:") == 1) return rSimToolList::ReadToken(s, key);
  return rFunctionality::ReadToken(s, key);
}

bool rToolContainer::WriteContent(rStream* s) {
  // If the behaviour's keys fail to write, no frames follow.
  if (!rFunctionality::WriteContent(s)) return false;
  return rSimToolList::WriteContent(s, 0);
}
