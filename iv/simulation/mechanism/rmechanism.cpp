/*
 * Stores two node references and an offset matrix and carries them through copying and the token
 * stream. Both constructors register the member variables with the base class, and the destructor
 * takes them out again. Resolve connects the two references to the component's node resolver;
 * without a component it stops before doing so.
 */
#include "simulation/mechanism/rmechanism.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"

rMechanism::rMechanism() { AddVars(); }

rMechanism::rMechanism(const rMechanism& o) : rFunctionality(o) {
  auto& src = const_cast<rMechanism&>(o);
  // By reference text: a copied component's mechanism lies in its own nodes.
  rootNode_.CopyFromPtrVar(&src.rootNode_);
  flangeNode_.CopyFromPtrVar(&src.flangeNode_);
  flangeOffset_.SetValue(src.flangeOffset_.GetValue());
  AddVars();
}

rMechanism::~rMechanism() {
  // Members are destroyed before the base class destructor runs, so the variables are taken out
  // here while they still exist.
  RemoveVariable(&rootNode_);
  RemoveVariable(&flangeNode_);
  RemoveVariable(&flangeOffset_);
}

void rMechanism::AddVars() {
  for (rVariable* v : {static_cast<rVariable*>(&rootNode_), static_cast<rVariable*>(&flangeNode_),
                       static_cast<rVariable*>(&flangeOffset_)}) {
    v->SetFlags(520);
    AddVariable(v);
  }
}

void rMechanism::Resolve() {
  if (!rGlobalAssert(GetResource() != nullptr, __FILE__, __LINE__, "a mechanism belongs to a component")) return;
  rootNode_.SetSourceResolver(GetNodeResolver());
  flangeNode_.SetSourceResolver(GetNodeResolver());
}

bool rMechanism::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("RootNode:FlangeNode:FlangeOffset", ':')) {
    case 1: rootNode_.ReadValue(s); break;
    case 2: flangeNode_.ReadValue(s); break;
    case 3: {
      rMatrix m;
      *s >> m;
      flangeOffset_.SetValue(m);
      break;
    }
    default: return rFunctionality::ReadToken(s, key);
  }
  return s->GetError() == rStream::NoError;
}

bool rMechanism::WriteContent(rStream* s) {
  rFunctionality::WriteContent(s);
  // A reference without a node is left out of the block, while the offset is written every time.
  if (GetRootNode()) {
    *s << "RootNode ";
    rootNode_.WriteValue(s);
    *s << "\n";
  }
  if (GetFlangeNode()) {
    *s << "FlangeNode ";
    flangeNode_.WriteValue(s);
    *s << "\n";
  }
  *s << "FlangeOffset " << flangeOffset_.GetValue() << "\n";
  return s->GetError() == rStream::NoError;
}
