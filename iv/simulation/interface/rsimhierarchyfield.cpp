/*
 * Two kinds of section field act when two sections connect: one re-hangs scene nodes, the other
 * raises and lowers a bool signal. Their references can arrive as stored text or ids, and Resolve
 * ties them to the owning interface, so it has to run before a loaded field can find its node or
 * signal. Match is a test without side effects, Connect changes the scene or the signal, and
 * UnConnect takes that change back. Writing keeps references that are still unresolved, so loading
 * and saving again loses none.
 */
#include "simulation/interface/rsimhierarchyfield.h"

#include <cstdio>
#include <typeinfo>

#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "rt/rtpointervariable.h"
#include "scene/rframe.h"
#include "service/rfeatures.h"
#include "simulation/functionality/rsmarttargetid.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimnode.h"

// --- hierarchy field -----------------------------------------------------------------

struct rSimHierarchyField::Refs {
  // Each variable is built on the address of the holder beside it. The holders are declared first,
  // so they exist before the variables and outlive them. A Refs therefore cannot be copied member
  // by member, which would leave variables aimed at another object's holders.
  Refs() : node("Node", &nodeHolder, nullptr), frame("Frame", &frameHolder, nullptr) {}
  rTSmartPtr<rSimNode> nodeHolder;
  rTPointerVariable<rSimNode, rSimNode> node;
  rTSmartPtr<rFrameFeature> frameHolder;
  rTPointerVariable<rFrameFeature, rFeatureNode> frame;
};

rSimHierarchyField::rSimHierarchyField() : refs_(new Refs) {}

// A fresh Refs is made and just the references are carried across, so the copy's variables use its
// own holders. The source must have an owner.
rSimHierarchyField::rSimHierarchyField(rSimHierarchyField& source)
    : rSimInterfaceField(source), mount_(source.mount_), refs_(new Refs) {
  rASSERT(source.GetOwner());
  refs_->node.CopyFromPtrVar(&source.refs_->node);
  refs_->frame.CopyFromPtrVar(&source.refs_->frame);
}

// Defined here because the header knows Refs by declaration alone, and unique_ptr needs the
// complete type to delete it.
rSimHierarchyField::~rSimHierarchyField() = default;

rSimNode* rSimHierarchyField::GetNode() const { return refs_->node.Get(); }

void rSimHierarchyField::SetNode(rSimNode* node) { refs_->node.Set(node); }

rFrameFeature* rSimHierarchyField::GetFrameFeature() const { return refs_->frame.Get(); }

void rSimHierarchyField::SetFrameFeature(rFrameFeature* feature) { refs_->frame.Set(feature); }

rFrame* rSimHierarchyField::GetFrame() const {
  rFrameFeature* f = GetFrameFeature();
  return f ? f->GetFrame() : nullptr;
}

// Hands the owner's lookups to the two references. Without an owning interface they stay as they
// are.
void rSimHierarchyField::Resolve() {
  if (!rASSERT(GetSection())) return;
  if (rSimInterface* owner = GetOwner()) {
    refs_->node.SetSourceResolver(owner->GetNodeResolver());
    refs_->frame.SetSourceResolver(owner->GetFeatureResolver());
  }
}

// The exact class is required, so a derived field does not match. Mount 1 against mount 0 passes;
// two equal flags fail, as neither side could be told from the other.
bool rSimHierarchyField::Match(rSimInterfaceField* other) {
  if (!other || typeid(*other) != typeid(rSimHierarchyField)) return false;
  auto* b = static_cast<rSimHierarchyField*>(other);
  return GetNode() && b->GetNode() && mount_ != b->mount_;
}

bool rSimHierarchyField::Connect(rSimInterfaceField* other) {
  // Restoring a saved connection skips matching: the kind is tested here.
  if (!other || typeid(*other) != typeid(rSimHierarchyField)) return false;
  auto* b = static_cast<rSimHierarchyField*>(other);
  // This side's flag alone decides. For a restored pair with equal flags, this field is the parent
  // when both are set and the child when both are clear.
  rSimHierarchyField* parent = mount_ ? this : b;
  rSimHierarchyField* child = mount_ ? b : this;
  rSimNode* pn = parent->GetNode();
  rSimNode* cn = child->GetNode();
  if (!pn || !cn) return false;
  // Never under itself or its own descendant.
  for (rSimNode* n = pn; n; n = n->GetParent())
    if (n == cn) return false;
  // Taken before Detach, which ends the parent link. A child already hanging there, as in a scene
  // saved while connected, keeps its local matrix.
  const bool already = cn->GetParent() == pn;
  // Both world matrices are read while the old hierarchy still stands; after Detach the child's
  // would no longer tell where it was.
  const rMatrix parentWorld = pn->Transform()->GetWorldMatrix();
  const rMatrix childWorld = cn->Transform()->GetWorldMatrix();
  cn->Detach();
  pn->AddChild(cn);
  if (!already) {
    rFrame* pf = parent->GetFrame();
    rFrame* cf = child->GetFrame();
    // With frames, a parent frame at x = 100 and a child frame at x = 30 give a local offset of
    // 70, and 70 + 30 puts the child's frame on the parent's. Without them, a parent at 500 and a
    // child at 800 give 300, so the child does not move.
    if (pf && cf)
      cn->Transform()->EditLocalMatrix() = pf->GetMatrix() * ~cf->GetMatrix();
    else
      cn->Transform()->EditLocalMatrix() = ~parentWorld * childWorld;
  }
  return true;
}

bool rSimHierarchyField::UnConnect(rSimInterfaceField* other) {
  auto* b = dynamic_cast<rSimHierarchyField*>(other);
  if (!b || !GetNode() || !b->GetNode()) return false;
  rSimNode* root = GetNode()->GetWorldRootNode();
  if (!rASSERT(root)) return false;
  // The same choice as in Connect, so either field of the pair can be asked to take the connection
  // apart.
  rSimNode* cn = mount_ ? b->GetNode() : GetNode();
  const rMatrix world = cn->Transform()->GetWorldMatrix();
  cn->Detach();
  root->AddChild(cn);
  // The former world matrix becomes the local one, which keeps the node in place as long as the
  // root's own matrix is the identity.
  cn->Transform()->EditLocalMatrix() = world;
  return true;
}

rSimInterfaceField* rSimHierarchyField::Clone() { return new rSimHierarchyField(*this); }

bool rSimHierarchyField::WriteContent(rStream* s) {
  if (!rSimInterfaceField::WriteContent(s)) return false;
  if (!rASSERT(GetSection())) return false;
  *s << "Mount " << (mount_ ? "1\n" : "0\n");
  // A pending reference has no node yet but is written all the same. With neither, the key is left
  // out.
  if (GetNode() || refs_->node.IsPending()) {
    *s << "Node ";
    refs_->node.WriteValue(s);
    *s << "\n";
  }
  if (GetFrameFeature() || refs_->frame.IsPending()) {
    *s << "Frame ";
    refs_->frame.WriteValue(s);
    *s << "\n";
  }
  return s->Assert();
}

bool rSimHierarchyField::ReadToken(rStream* s, rString& key) {
  // KeyIndex counts from 1 in the order of the list, so the cases must follow that order. Other
  // keys go to the base class.
  switch (key.KeyIndex("Mount:Node:Frame:")) {
    case 1: {
      long long v = 0;
      if (!s->ReadInt(v)) return false;
      mount_ = v != 0;
      return s->Assert();
    }
    case 2:
      return refs_->node.ReadValue(s) && s->Assert();
    case 3:
      return refs_->frame.ReadValue(s) && s->Assert();
    default:
      return rSimInterfaceField::ReadToken(s, key);
  }
}

// --- configure field -----------------------------------------------------------------

rSimConfigureField::rSimConfigureField() = default;

// The copy gets an id, not the source's pointer, so that its own Resolve finds the signal in its
// own owner. A source that is still unresolved passes its stored id on, and an empty one leaves
// the copy empty.
rSimConfigureField::rSimConfigureField(rSimConfigureField& source) : rSimInterfaceField(source) {
  rASSERT(source.GetSection());
  rSimInterface* owner = source.GetOwner();
  if (rFunctionality* f = source.signal_.Get())
    rSetStoredTarget(signal_, owner ? owner->ConvertPointerPersistent(f) : rSmartTargetId::Value(0));
  else if (rHoldsStoredTarget(source.signal_))
    rSetStoredTarget(signal_, rGetStoredTarget(source.signal_));
}

rSimConfigureField::~rSimConfigureField() = default;

// Null also when the behaviour found is not a bool signal.
rTSimSignal<bool>* rSimConfigureField::GetSignal() const { return dynamic_cast<rTSimSignal<bool>*>(signal_.Get()); }

void rSimConfigureField::SetSignal(rTSimSignal<bool>* signal) { signal_ = signal; }

void rSimConfigureField::Resolve() {
  if (!rASSERT(GetSection())) return;
  // A live pointer is left alone, which makes a second call harmless. The id is read out before
  // signal_ is assigned, since the assignment replaces it; id 0 or a missing owner gives null.
  if (!rHoldsStoredTarget(signal_)) return;
  rSmartTargetId::Value id = rGetStoredTarget(signal_);
  rSimInterface* owner = GetOwner();
  signal_ = owner && id ? owner->ConvertPointerNative(id) : nullptr;
}

bool rSimConfigureField::Match(rSimInterfaceField* other) {
  return other && typeid(*other) == typeid(rSimConfigureField);
}

bool rSimConfigureField::Connect(rSimInterfaceField*) {
  // Joining the two signals is not done: the user is told so in a box with
  // one OK button, through the installed dialog (the program's message box;
  // the tests' log), once per connection.
  char text[512];
  std::snprintf(text, sizeof text, "FILE:%s \nLINE:%d \nMSG :'%s'", "iv/simulation/interface/rsimconfigurefield", 44,
                "m_signal->Connect( sigfield->m_signal );");
  dIzuzDialog::GetGlobal()->Message(text, "FUNCTIONALITY NOT IMPLEMENTED YET", dIzuzDialog::Information,
                                    dIzuzDialog::ButtonsOK);
  // Tested after the notice, which therefore appears even when there is no signal and the call
  // fails.
  rTSimSignal<bool>* signal = GetSignal();
  if (!rASSERT(signal)) return false;
  signal->SetAndTrigger(true);
  return true;
}

bool rSimConfigureField::UnConnect(rSimInterfaceField* other) {
  rTSimSignal<bool>* signal = GetSignal();
  if (!rASSERT(signal)) return false;
  // The own signal goes false before the link to the other one is cut. A null or foreign other
  // skips the cut and still counts as success.
  signal->SetAndTrigger(false);
  auto* b = dynamic_cast<rSimConfigureField*>(other);
  if (b && b->GetSignal()) signal->UnConnect(b->GetSignal());
  return true;
}

rSimInterfaceField* rSimConfigureField::Clone() { return new rSimConfigureField(*this); }

bool rSimConfigureField::WriteContent(rStream* s) {
  if (!rSimInterfaceField::WriteContent(s)) return false;
  if (!rASSERT(GetSection())) return false;
  rSimInterface* owner = GetOwner();
  rFunctionality* f = signal_.Get();
  // An unresolved signal is written by its stored id. The key is written even when the id is 0.
  unsigned long long id = f && owner ? owner->ConvertPointerStream(f) : rGetStoredTarget(signal_);
  *s << "Signal " << id << "\n";
  return s->Assert();
}

bool rSimConfigureField::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Signal:") != 1) return rSimInterfaceField::ReadToken(s, key);
  long long id = 0;
  if (!s->ReadInt(id)) return false;
  // No behaviour has a negative id, so such an id names no signal; it is kept
  // as none, since the unsigned store would write it back as a number the
  // reader refuses.
  rSetStoredTarget(signal_, rSmartTargetId::Value(id < 0 ? 0 : id));
  return s->Assert();
}
