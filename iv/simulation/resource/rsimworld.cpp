/*
 * Sets up the tree's root with a class object of its own, registers every new or copied world with
 * the resource class manager, and passes class entries and content to the node code with that
 * class filled in.
 */
#include "simulation/resource/rsimworld.h"

#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "simulation/resource/rsimresourceclassmanager.h"

rSimWorld::rSimWorld() : class_(new rSimWorldClass()) {
  Setup();
  rSimResourceClassManager::AddWorld(this);
}

rSimWorld::rSimWorld(const rSimWorld& o)
    : rSimNode(o), class_(new rSimWorldClass(*o.class_.Get())), simulation_(o.simulation_) {
  Setup();
  rSimResourceClassManager::AddWorld(this);
}

rSimWorld::~rSimWorld() = default;

// Runs after the node part is built or copied, so a copy gets this level, id and finalized state
// whatever its source held.
void rSimWorld::Setup() {
  Visualization()->SetLevel(DisplayLevel);
  SetId(-1);
  SetFinalized(true);
}

rSimNodeClass* rSimWorld::Class() { return class_.Get(); }

rSimNode* rSimWorld::Clone() { return new rSimWorld(*this); }

rSimNode* rSimWorld::SharedClone(bool) { return new rSimWorld(*this); }

bool rSimWorld::ReadToken(rStream* s, rString& key, rSimNodeClass** cls) {
  if (cls) return rSimNode::ReadToken(s, key, cls);
  return ReadTokenWithClass<rSimWorldClass>(s, key, class_);
}

bool rSimWorld::WriteContent(rStream* s, rSimNodeClass* cls) {
  rSimNode::WriteContent(s, cls ? cls : class_.Get());
  return s->Assert();
}

bool rSimWorld::Write(rStream* s) {
  for (rSimNode* child = GetFirstChild(); child; child = child->GetNextSibling()) child->Write(s);
  return s->Assert();
}
