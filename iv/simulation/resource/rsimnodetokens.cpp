// rSimNode in the token text: reading and writing a node's block, its
// keys and its behaviours.
#include "simulation/resource/rsimnode.h"

#include <cstring>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "scene/rtypename.h"
#include "scene/rvariable.h"
#include "service/rfeature.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnode_p.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"

using namespace rsimnode_detail;

namespace {

// The stream failed: with an error text it is a stream error; without one
// it simply ended, which the block reader reports as the missing brace.
bool StreamGood(rStream* s) {
  if (s->GetError() == rStream::NoError) return true;
  if (!s->GetErrorText().IsEmpty()) throw rSimTokens::StreamMessage("Stream error", s);
  return false;
}


}  // namespace

// --- token text ---

bool rSimNode::Read(rStream* s) {
  rTokenBlock block(s);
  if (!block.Open()) {
    // A block nested too deep fails the stream with a text that names the place.
    if (!s->GetErrorText().IsEmpty()) throw rSimTokens::StreamMessage("Stream error", s);
    throw rMessage(rString(rxlt("Missing open curly bracket")));
  }
  rStringToken key;
  while (block.Next(key)) {
    ReadToken(s, key, nullptr);
    if (s->GetError() != rStream::NoError) break;
  }
  if (!s->GetErrorText().IsEmpty()) throw rSimTokens::StreamMessage("Stream error", s);
  if (block.IsClosed()) return true;
  throw rMessage(rString(rxlt("Missing close curly brace")));
}

bool rSimNode::Write(rStream* s) {
  *s << "Node ";
  rString(rRuntimeClassName(typeid(*this))).Write(*s);
  *s << "\n{\n";
  WriteContent(s, nullptr);
  for (rSimNode* c = firstChild; c; c = c->next) c->Write(s);
  *s << "}\n";
  return s->GetError() == rStream::NoError;
}

bool rSimNode::ReadToken(rStream* s, rString& key, rSimNodeClass** cls) {
  switch (key.KeyIndex("Name:Feature:NodeClass:SharedNodeClass:Functionality:Node:Group:Resource:Joint:Id:")) {
    case 1: {  // Name
      rString name;
      name.Read(*s);
      if (!StreamGood(s)) return false;
      SetName(name.c_str());
      return true;
    }
    case 2: {  // Feature
      rFeatureNode* tree = rFeatureLoader::Load(s, "Feature", nullptr);
      if (!tree) {
        // The loader's reason (a nesting bound, a syntax error) names the place.
        rString reason = rFeatureLoader::GetLastError();
        if (reason.IsEmpty()) throw rMessage(rString(rxlt("Error reading feature")));
        throw rMessage(rString(rxlt("Error reading feature")), rMessage(reason));
      }
      if (!cls || !*cls) {
        delete tree;
        throw rMessage(rString(rxlt("Error reading feature")));
      }
      (*cls)->SetFeatureTree(tree, this);
      return s->GetError() == rStream::NoError;
    }
    case 3: {  // NodeClass
      if (!cls || !*cls) throw rMessage(rString(rxlt("Error reading class")));
      bool read = false;
      try {
        read = (*cls)->Read(s, this);
      } catch (const rMessage& m) {
        throw rMessage(rString(rxlt("Error reading class")), m);
      }
      if (!read) throw rMessage(rString(rxlt("Error reading class")));
      return s->GetError() == rStream::NoError;
    }
    case 4: {  // SharedNodeClass
      int classId = 0;
      *s >> classId;
      if (!StreamGood(s)) return false;
      rGeometry* geometry = nullptr;
      // Class ids count from 1. The class found must be of the kind the node
      // holds (a component never takes a group's class).
      rSimNodeClass* found = classId > 0 ? FindSharedNodeClass(classId, &geometry) : nullptr;
      if (!found || !cls || !*cls || typeid(*found) != typeid(**cls))
        throw rMessage(rString(rxlt("Bad shared class reference")));
      *cls = found;
      SetGeometry(geometry ? new rGeometry(*geometry) : new rGeometry);
      return true;
    }
    case 5: {  // Functionality
      if (rFunctionality* f = rSimTokens::LoadFunctionality(s, this)) functionalities_.AddTail(f);
      return s->GetError() == rStream::NoError;
    }
    case 6:
    case 7:
    case 8:
    case 9: {  // a child block
      rSimNode* child = rSimTokens::LoadNode(s, key.c_str(), this);
      if (!child) throw rMessage(rString(rxlt("Error reading node")));
      return s->GetError() == rStream::NoError;
    }
    case 10: {  // Id
      std::int32_t id = 0;
      *s >> id;
      if (!StreamGood(s)) return false;
      id_ = id;
      return true;
    }
    default:
      rSimTokens::SkipUnrecognised(s, key);
      return StreamGood(s);
  }
}

bool rSimNode::WriteContent(rStream* s, rSimNodeClass* cls) {
  if (name_) {
    *s << "Name ";
    rString(name_).Write(*s);
    *s << "\n";
  }
  if (id_ != 0) *s << "Id " << int(id_) << "\n";
  if (cls) {
    // The first node of a save to write a class writes its block; the others
    // refer back to it by class id.
    if (cls->IncrementWriteCount() == 1)
      cls->Write(s);
    else
      *s << "SharedNodeClass " << cls->GetClassId() << "\n";
  }
  for (rFunctionality* f = functionalities_.head; f; f = FList::Next(f)) f->Write(s);
  return s->GetError() == rStream::NoError;
}
