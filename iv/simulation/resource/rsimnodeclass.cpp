/*
 * Holds the static part that nodes share, namely feature trees under one root feature, attributes,
 * a name and a class id, and moves it to and from the token text. Read opens the braced block and
 * hands each key to the virtual ReadToken, while Write puts the braces around the virtual
 * WriteContent, so a derived class adds entries by overriding those two. Features are appended
 * under the root, so several trees can stand side by side, and the searches cover them all.
 */
#include "simulation/resource/rsimnodeclass.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rframe.h"
#include "scene/rmessage.h"
#include "scene/rsharedexpressions.h"
#include "service/rcomponentdata.h"
#include "service/rfeature.h"
#include "service/rfeatures.h"
#include "simulation/resource/rsimattribute.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"

namespace {

using AttributeList = rTDLinkList<rSimAttribute>;

rMessage StreamingError(rStream* s) {
  return rMessage(rString(rxlt("Streaming error")), rMessage(s->GetDescription()));
}

// The first-match search of FindFrameFeature: from f along its siblings; a
// switch searches only from its selected branch on, any other feature is a
// match (a frame of that name) or searches from its first child.
rFeatureNode* SearchFrame(rFeatureNode* f, const char* name) {
  for (; f; f = f->GetNextSibling()) {
    rFeatureNode* found = nullptr;
    if (f->GetType() == rFeatureNode::SwitchType) {
      rSwitchFeature* sw = dynamic_cast<rSwitchFeature*>(f);
      int k = sw ? sw->GetSelector() : 0;
      // The selector counts from 1: with 2, GetChild(1) is taken, and since SearchFrame also
      // follows siblings, the second and later branches are searched but not the first. A selector
      // of 0 or less skips the whole switch.
      if (k >= 1) {
        if (rFeatureNode* branch = f->GetChild(k - 1)) found = SearchFrame(branch, name);
      }
    } else {
      rFrameFeature* frame = f->GetType() == rFeatureNode::FrameType ? dynamic_cast<rFrameFeature*>(f) : nullptr;
      // A matching frame wins over frames of the same name below it, because its children are
      // searched only when it does not match.
      if (frame && frame->GetFrame() && frame->GetFrame()->GetName() == name) return f;
      found = SearchFrame(f->GetFirstChild(), name);
    }
    if (found) return found;
  }
  return nullptr;
}

// Pre-order over f and its descendants.
template <class Match>
rFeatureNode* SearchTree(rFeatureNode* f, Match match) {
  if (!f) return nullptr;
  if (match(f)) return f;
  // Only children are followed, never the siblings of f itself; SearchForest supplies those for
  // the top level.
  for (rFeatureNode* c = f->GetFirstChild(); c; c = c->GetNextSibling())
    if (rFeatureNode* found = SearchTree(c, match)) return found;
  return nullptr;
}

// Pre-order over every top-level feature under the root, in order: a node's
// tree may hold several features side by side (a pasted or dropped one goes
// after the first).
template <class Match>
rFeatureNode* SearchForest(rFeatureNode* first, Match match) {
  for (rFeatureNode* f = first; f; f = f->GetNextSibling())
    if (rFeatureNode* found = SearchTree(f, match)) return found;
  return nullptr;
}

}  // namespace

int& rSimNodeClass::ClassCounter() {
  static int counter = 0;
  return counter;
}

rSimNodeClass::rSimNodeClass() : root_(new rRootFeature) {}

rSimNodeClass::rSimNodeClass(const rSimNodeClass& o)
    : rReferenceObject(o), rManagedObject(o), root_(new rRootFeature), name_(o.name_), sourceUri_(o.sourceUri_) {
  for (rFeatureNode* f = o.root_->GetFirstChild(); f; f = f->GetNextSibling()) root_->AddLastChild(f->Clone());
  // An attribute whose Clone answers null is left out, so the copy can have fewer attributes than
  // the source.
  for (rSimAttribute* a = o.attributes_.head; a; a = AttributeList::Next(a))
    if (rSimAttribute* copy = a->Clone()) attributes_.AddTail(copy);
}

rSimNodeClass::~rSimNodeClass() {
  root_->DeleteChildren();
  attributes_.DeleteAll();
  delete root_;
}

bool rSimNodeClass::ReadToken(rStream* s, rString& token, rSimNode* node) {
  // KeyIndex answers the place of the key in this list counted from 1, so "Id" gives 2; the case
  // numbers must change with the order of the string.
  switch (token.KeyIndex("Feature:Id:Name:SimAttribute")) {
    case 1: {
      // A feature block that gives no tree (the loader has posted why) is an
      // error only while the class has no tree at all.
      rFeatureNode* tree = rFeatureLoader::Load(s, "Feature", nullptr);
      // The tree is appended, so a second Feature entry becomes a sibling of the first and does
      // not replace it.
      if (tree) SetFeatureTree(tree, node);
      if (!GetFeatureTree()) {
        // The loader's reason (a nesting bound, a syntax error) names the place.
        rString reason = rFeatureLoader::GetLastError();
        if (reason.IsEmpty()) throw rMessage(rString(rxlt("Error reading feature")));
        throw rMessage(rString(rxlt("Error reading feature")), rMessage(reason));
      }
      return true;
    }
    case 2:
      *s >> classId_;
      rSimNode::NoteClassId(node, classId_);
      break;
    case 3:
      name_.Read(*s);
      break;
    case 4: {
      rString status;
      rSimAttribute* attribute = rSimTokens::LoadAttribute(s, status);
      if (!attribute) throw rMessage(status);
      // Appending keeps the order of the text, which WriteContent then writes back unchanged.
      attributes_.AddTail(attribute);
      break;
    }
    default:
      rSimTokens::SkipUnrecognised(s, token);
      break;
  }
  if (s->GetError() != rStream::NoError) throw StreamingError(s);
  return true;
}

bool rSimNodeClass::Read(rStream* s, rSimNode* node) {
  // The level text is built before any entry is read, so it shows the name the class had on entry,
  // not one given by this block.
  rMessageLevel level(rString(rxlt("Reading node class")) + ": " + name_);
  try {
    rTokenBlock block(s);
    if (!block.Open()) {
      // A block nested too deep fails the stream with a text naming the place.
      if (!s->GetErrorText().IsEmpty()) throw rMessage(rString(rxlt("Streaming error")), rMessage(s->GetDescription()));
      throw rMessage(rString(rxlt("Syntax error")), level);
    }
    rStringToken token;
    while (block.Next(token)) {
      // The base ReadToken reports failure by throwing; a false comes from an override, such as
      // the component class when the stream fails after an NWID entry.
      if (!ReadToken(s, token, node)) throw rMessage(rString(rxlt("Syntax error")), level);
    }
    if (s->GetError() != rStream::NoError) throw rMessage(rString(rxlt("Streaming error")), rMessage(s->GetDescription()));
  } catch (const rMessage& m) {
    // Errors thrown by ReadToken pass through here too, so each one carries the class level as its
    // context.
    throw level.Wrap(m);
  }
  return true;
}

bool rSimNodeClass::Write(rStream* s) {
  *s << "NodeClass \n{\n";
  WriteContent(s);
  *s << "}\n";
  return s->GetError() == rStream::NoError;
}

bool rSimNodeClass::WriteContent(rStream* s) {
  *s << "Id " << classId_ << "\n";
  *s << "Name ";
  name_.Write(*s);
  *s << "\n";
  // Every tree under the root: each reads back as a Feature entry of its own.
  for (rFeatureNode* f = root_->GetFirstChild(); f; f = f->GetNextSibling()) rFeatureLoader::Write(s, f);
  for (rSimAttribute* a = attributes_.head; a; a = AttributeList::Next(a)) a->Write(s);
  return s->GetError() == rStream::NoError;
}

rFeatureNode* rSimNodeClass::GetFeatureTree() const { return root_->GetFirstChild(); }

void rSimNodeClass::SetFeatureTree(rFeatureNode* tree, rSimNode* node) {
  if (tree) root_->AddLastChild(tree);
  rSimResource* r = node ? node->GetResource() : nullptr;
  // The traversal starts at the root, so every tree is bound again, not just the new one; a null
  // tree adds nothing but still rebinds those already there.
  if (GetFeatureTree() && r) root_->TraverseSetVariableSpace(r->GetVariableSpace());
}

rSimNodeClass::FeatureIterator rSimNodeClass::Begin() { return FeatureIterator::Begin(root_); }

rSimNodeClass::FeatureIterator rSimNodeClass::End() { return FeatureIterator::End(root_); }

rFeatureNode* rSimNodeClass::FindFrameFeature(const char* name) {
  if (!name) return nullptr;
  // Starting at the first tree is enough, since SearchFrame goes on along its siblings; without
  // features the loop does not run and null comes back.
  return SearchFrame(GetFeatureTree(), name);
}

rFeatureNode* rSimNodeClass::FindNamedFeature(const char* name) {
  if (!name) return nullptr;
  // Matches a feature of any type and ignores switch selectors, so it can find one in a branch
  // that FindFrameFeature passes over.
  return SearchForest(GetFeatureTree(), [name](rFeatureNode* f) { return f->GetName() == name; });
}

rFeatureNode* rSimNodeClass::FindGeoSetFeature(const rGeoSet* set) {
  if (!set) return nullptr;
  return SearchForest(GetFeatureTree(), [set](rFeatureNode* f) {
    rGeoFeature* g = f->GetType() == rFeatureNode::GeoType ? dynamic_cast<rGeoFeature*>(f) : nullptr;
    return g && g->ContainsSet(set);
  });
}

// --- link classes ---

rSimLinkClass::rSimLinkClass() = default;

// The expressions and the mutex are not named here, so both start fresh; a std::mutex cannot be
// copied anyway.
rSimLinkClass::rSimLinkClass(const rSimLinkClass& o) : rSimNodeClass(o) {}

rSimLinkClass::~rSimLinkClass() = default;

rSharedExpressions* rSimLinkClass::GetSharedExpressions() {
  // The test and the creation share one lock, so two threads asking at once get the same object.
  // The lock ends on return and does not cover use of the result, which lives as long as the
  // class.
  std::lock_guard<std::mutex> lock(expressionsMutex_);
  if (!expressions_) expressions_ = std::make_unique<rSharedExpressions>();
  return expressions_.get();
}

// --- component classes ---

rSimResourceClass::rSimResourceClass() = default;

rSimResourceClass::rSimResourceClass(const rSimResourceClass& o) : rSimNodeClass(o), rSmartTarget(o), data_(o.data_) {}

rSimResourceClass::~rSimResourceClass() = default;

bool rSimResourceClass::ReadToken(rStream* s, rString& token, rSimNode* node) {
  if (!token.Equals("NWID")) return rSimNodeClass::ReadToken(s, token, node);
  rString id;
  id.Read(*s);
  // An empty id leaves the record already held in place.
  if (!id.IsEmpty()) {
    rComponentData* fresh = new rComponentData;
    fresh->SetNWID(id);
    // The class keeps the record GetMaster answers, so fresh must not be used after this call.
    data_ = rComponentData::GetMaster(fresh);
    rASSERT(data_.Get() && data_->GetRefCount() > 0);
  }
  return s->GetError() == rStream::NoError;
}

bool rSimResourceClass::WriteContent(rStream* s) {
  rSimNodeClass::WriteContent(s);
  // The entry is left out for a missing record or an empty id, matching the reader, which ignores
  // an empty one.
  if (data_ && !data_->GetId().IsEmpty()) {
    *s << "NWID ";
    data_->GetId().Write(*s);
    *s << "\n";
  }
  return s->GetError() == rStream::NoError;
}

rComponentData* rSimResourceClass::GetComponentData() const { return data_.Get(); }

void rSimResourceClass::SetComponentData(rComponentData* data) { data_ = data; }
