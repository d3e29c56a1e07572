/*
 * Keeps a group's class data behind a counted reference: copying or assigning a group shares the
 * class, and MakeUnique separates it again. Clone does both steps, while SharedClone stops after
 * the first. The level lives in the shared class, the location in each group's own transform.
 */
#include "simulation/resource/rsimgroup.h"

#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "scene/rbound.h"
#include "scene/rtransforms.h"
#include "simulation/resource/rsimnodeloader.h"
#include "simulation/resource/rsimtokens.h"

rSimGroup::rSimGroup() : class_(new rSimGroupClass()) { Visualization()->SetLevel(DisplayLevel); }

rSimGroup::rSimGroup(const rSimGroup& o) : rSimNode(o), class_(o.class_) { Visualization()->SetLevel(DisplayLevel); }

rSimGroup& rSimGroup::operator=(const rSimGroup& o) {
  class_ = o.class_;
  return *this;
}

rSimGroup::~rSimGroup() = default;

rSimNodeClass* rSimGroup::Class() { return class_.Get(); }

const char* rSimGroup::GetName(rSimNodeClass* cls) { return rSimNode::GetName(cls ? cls : class_.Get()); }

bool rSimGroup::IsUnique() { return class_->GetRefCount() == 1; }

void rSimGroup::MakeUnique(bool remap) {
  if (IsUnique()) return;
  // The next evaluation fills the new holder from the new class's features.
  SetGeometry(new rGeometry());
  class_ = new rSimGroupClass(*class_);
  // Children get false, so the remapping asked for here runs once, after the children have been
  // handled.
  for (rSimNode* c = GetFirstChild(); c; c = c->GetNextSibling()) c->MakeUnique(false);
  if (remap) RemapFeatures();
}

// The copy constructor raises the class's count to at least 2, so MakeUnique cannot return early
// here and does make a new class.
rSimNode* rSimGroup::Clone() {
  rSimGroup* copy = new rSimGroup(*this);
  copy->MakeUnique(true);
  return copy;
}

rSimNode* rSimGroup::SharedClone(bool) { return new rSimGroup(*this); }

std::uint32_t rSimGroup::GetLevel() const { return class_->level; }

// Changes the level of every group that shares this class; MakeUnique has to come first when one
// group alone is meant.
void rSimGroup::SetLevel(std::uint32_t level) { class_->level = level; }

bool rSimGroup::ReadToken(rStream* s, rString& key, rSimNodeClass** cls) {
  switch (key.KeyIndex("Level:Location", ':')) {
    case 1: {
      std::uint32_t level = 0;
      *s >> level;
      rSimTokens::CheckStream(s, "Streaming error");
      // Stored only after the stream check, which throws on failure, so a bad number leaves the
      // shared level as it was.
      class_->level = level;
      return true;
    }
    case 2:
      *s >> Transform()->EditLocalMatrix();
      rSimTokens::CheckStream(s, "Streaming error");
      return true;
    default:
      if (cls) return rSimNode::ReadToken(s, key, cls);
      return ReadTokenWithClass<rSimGroupClass>(s, key, class_);
  }
}

bool rSimGroup::WriteContent(rStream* s, rSimNodeClass* cls) {
  rSimNode::WriteContent(s, cls ? cls : class_.Get());
  *s << "Location " << Transform()->GetLocalMatrix() << "\n";
  *s << "Level " << class_->level << "\n";
  return s->GetError() == rStream::NoError;
}
