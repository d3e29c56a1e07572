/*
 * Lets one interface hold several connections at the same time by growing and shrinking its
 * section list. Connect asks FindMatchingSection whether the template fits the other side, makes a
 * section from the template and joins it to a section of the other interface. UnConnect finds the
 * joined pair again through their live links and deletes what was made for it. The count and peer
 * queries go through ConnectedOwn, so their indices run over connected sections only. The template
 * is not put into the section list, so the lifecycle methods pass each step on to it separately.
 */
#include "simulation/interface/rsimdynamicinterface.h"

#include "foundation/rassert.h"
#include "foundation/rstream.h"

rSimDynamicInterface::rSimDynamicInterface()
    : dynamicSections_("Sections", this), template_(new rSimInterfaceSection) {
  dynamicSections_.SetFlags(520);
  AddVariable(&dynamicSections_);
  template_->SetInterface(this);
  template_->SetName("TemplateSection");
}

// The section variable is bound to its owner, so the copy builds and registers its own. The
// template is copied as a new object because each interface deletes its template in the
// destructor.
rSimDynamicInterface::rSimDynamicInterface(const rSimDynamicInterface& source)
    : rSimInterface(source), dynamicSections_("Sections", this) {
  dynamicSections_.SetFlags(520);
  AddVariable(&dynamicSections_);
  template_ = new rSimInterfaceSection(*source.template_, this);
  template_->SetInterface(this);
  template_->SetName("TemplateSection");
}

rSimDynamicInterface::~rSimDynamicInterface() { delete template_; }

rFunctionality* rSimDynamicInterface::Clone() { return new rSimDynamicInterface(*this); }

// The template has to be resolved although it carries no connection itself: NewDynamicSection
// clones its live references, and Connect does not resolve the clones.
void rSimDynamicInterface::Resolve() {
  rASSERT(GetResource());
  rSimInterface::Resolve();
  template_->Resolve();
}

void rSimDynamicInterface::RemapFeatures() {
  rSimInterface::RemapFeatures();
  template_->RemapFeatures();
}

void rSimDynamicInterface::Evaluate() {
  rASSERT(GetResource());
  rSimInterface::Evaluate();
  template_->Evaluate();
}

void rSimDynamicInterface::UpdateConnection() {
  rSimInterface::UpdateConnection();
  template_->UpdateConnection();
}

rSimInterfaceSection* rSimDynamicInterface::GetTemplateSection() const { return template_; }

// The clone is in no list yet; AddSection must follow so that it gets this interface as its owner.
rSimInterfaceSection* rSimDynamicInterface::NewDynamicSection() { return template_->ReferenceClone(); }

void rSimDynamicInterface::AddSection(rSimInterfaceSection* section) {
  if (!section) return;
  Sections().Add(section);
  // The two connected-section finders recognise a connection by GetInterface(), so without this
  // owner UnConnect could not find the section again.
  section->SetInterface(this);
}

void rSimDynamicInterface::RemoveSection(rSimInterfaceSection* section) { rSimInterface::RemoveSection(section); }

// --- queries ---------------------------------------------------------------------

rSimInterfaceSection* rSimDynamicInterface::ConnectedOwn(int index) const {
  if (index < 0) return nullptr;
  for (int i = 0; i < SectionCount(); ++i) {
    rSimInterfaceSection* s = GetSection(i);
    // The index is counted down only for connected sections, since the tests before it stop the
    // evaluation early. With index 1 and sections connected, free, connected, the first lowers it
    // to 0, the second is skipped and the third is returned.
    if (s->IsConnected() && s->GetConnectedSection() && index-- == 0) return s;
  }
  return nullptr;
}

bool rSimDynamicInterface::IsConnected() const { return ConnectedOwn(0) != nullptr; }

int rSimDynamicInterface::GetConnectedSectionCount() const {
  // Probes rising indices until ConnectedOwn gives null; three connected sections are probed with
  // 0 to 3 and give 3.
  int n = 0;
  while (ConnectedOwn(n)) ++n;
  return n;
}

// Counts connections, not distinct peers: an interface joined through two sections counts twice.
int rSimDynamicInterface::GetConnectedInterfaceCount() const { return GetConnectedSectionCount(); }

rSimInterface* rSimDynamicInterface::GetConnectedInterface(int index) const {
  rSimInterfaceSection* s = ConnectedOwn(index);
  return s ? s->GetConnectedSection()->GetInterface() : nullptr;
}

rSimInterfaceSection* rSimDynamicInterface::GetConnectedSection(int index) const {
  rSimInterfaceSection* s = ConnectedOwn(index);
  return s ? s->GetConnectedSection() : nullptr;
}

rSimInterfaceSection* rSimDynamicInterface::FindMatchingSection(const rSimInterface* other) const {
  if (!rASSERT(other)) return nullptr;
  if (other->IsDynamic()) {
    // A dynamic peer is judged by its template alone, since the section that will carry the
    // connection does not exist yet. The result then only proves a match and must not be connected
    // itself.
    rSimInterfaceSection* t = other->GetTemplateSection();
    return t && template_->Match(t, nullptr) ? t : nullptr;
  }
  for (int i = 0; i < other->SectionCount(); ++i)
    if (template_->Match(other->GetSection(i), nullptr)) return other->GetSection(i);
  return nullptr;
}

rSimInterfaceSection* rSimDynamicInterface::FindMatchingConnectedSection(const rSimInterface* other) const {
  if (!rASSERT(other)) return nullptr;
  for (int i = 0; i < other->SectionCount(); ++i) {
    rSimInterfaceSection* s = other->GetSection(i);
    if (s->IsConnected() && s->GetConnectedSection() && s->GetConnectedSection()->GetInterface() == this) return s;
  }
  return nullptr;
}

rSimInterfaceSection* rSimDynamicInterface::FindMyMatchingConnectedSection(const rSimInterface* other) const {
  if (!rASSERT(other)) return nullptr;
  for (int i = 0; i < SectionCount(); ++i) {
    rSimInterfaceSection* s = GetSection(i);
    if (s->IsConnected() && s->GetConnectedSection() && s->GetConnectedSection()->GetInterface() == other) return s;
  }
  return nullptr;
}

// --- connecting ------------------------------------------------------------------

bool rSimDynamicInterface::Match(const rSimInterface* other) {
  // Only asks and creates no section; with FlagOn off nothing matches.
  if (!TestFlag(FlagOn) || !other) return false;
  return FindMatchingSection(other) != nullptr;
}

bool rSimDynamicInterface::Connect(rSimInterface* other) {
  if (!other || other == this) return false;
  // A peer that is not dynamic takes one connection. If it already has one, the answer is whether
  // that one leads here, so repeating a Connect succeeds without adding a second section.
  if (!other->IsDynamic() && other->GetConnectedInterfaceCount() == 1) return other->GetConnectedInterface(0) == this;
  if (!other->IsDynamic() && other->GetConnectedInterfaceCount() > 1) return false;
  rSimInterfaceSection* t = FindMatchingSection(other);
  if (!rASSERT(t)) return false;
  if (other->IsDynamic()) {
    // Replaces the peer's template, found above, by a fresh section of the peer, so the template
    // stays free for later connections.
    t = other->NewDynamicSection();
    if (!rASSERT(t)) return false;
    other->AddSection(t);
  }
  // The new section is a reference clone of the template: its fields hold
  // live references already, so it is connected without being resolved.
  rSimInterfaceSection* s = NewDynamicSection();
  AddSection(s);
  s->Connect(t);
  // Success is read from the links of both sections, not from what the section's Connect returned.
  return s->GetConnectedSection() == t && t->GetConnectedSection() == s;
}

bool rSimDynamicInterface::UnConnect(rSimInterface* other) {
  if (!other) return false;
  // Both ends are looked up before anything is unconnected, because the searches follow the links
  // that the next step cuts.
  rSimInterfaceSection* t = FindMatchingConnectedSection(other);
  rSimInterfaceSection* s = FindMyMatchingConnectedSection(other);
  if (!t || !s) return false;
  s->UnConnect(t);
  // Only a dynamic peer had a section made for this connection; another peer keeps its section for
  // later use.
  if (other->IsDynamic()) {
    other->RemoveSection(t);
    delete t;
  }
  // Taken out of the list before the delete, so the list is not left with a destroyed section.
  RemoveSection(s);
  delete s;
  return true;
}

// --- token block ------------------------------------------------------------------

bool rSimDynamicInterface::WriteContent(rStream* s) {
  if (!rSimInterface::WriteContent(s)) return false;
  if (!template_->Write(s, "TemplateSection")) return false;
  return s->Assert();
}

bool rSimDynamicInterface::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("TemplateSection") != 1) return rSimInterface::ReadToken(s, key);
  if (!template_->Read(s)) return false;
  return s->Assert();
}
