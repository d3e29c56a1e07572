/*
 * An interface owns an ordered table of sections and connects to another by pairing the first two
 * sections that match. Connect and UnConnect check the state of both sides, then leave the work to
 * the sections; a dynamic peer gets a section made for the connection and loses it afterwards.
 * Resolve marks the point from which added sections are resolved at once. Reading fills the table
 * from section blocks or from the older single-section keys, whose order matters because later
 * keys refer to sections already read.
 */
#include "simulation/interface/rsiminterface.h"

#include <cmath>
#include <utility>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "simulation/interface/rsimfieldfactory.h"

namespace {

// Settings equal to these defaults are not written, and the reader then keeps what the constructor
// set. Changing one changes the meaning of saved blocks that omit the key.
constexpr double kDefaultIndication = 600.0;
constexpr double kDefaultMagnet = 250.0;
constexpr double kDefaultAngle = 360.0;

// Keeps an angle within 0 to 360: 400 gives 360 and -5 gives 0.
double ClampAngle(double v) {
  if (!(v >= 0.0)) return 0.0;  // below 0, or not a number
  return v > 360.0 ? 360.0 : v;
}

}  // namespace

rSimInterface::rSimInterface()
    : abstract_("IsAbstract"),
      indicateDistance_("IndicateDistance"),
      magnetDistance_("MagnetDistance"),
      angleTolerance_("AngleTolerance"),
      sectionsVariable_("Sections", this) {
  abstract_.SetValue(false);
  indicateDistance_.SetValue(kDefaultIndication);
  magnetDistance_.SetValue(kDefaultMagnet);
  angleTolerance_.SetValue(kDefaultAngle);
  RegisterVariables();
}

// The variables are built anew and given the source's values, because RegisterVariables registers
// the addresses of this object's own members.
rSimInterface::rSimInterface(const rSimInterface& source)
    : rFunctionality(source),
      abstract_("IsAbstract"),
      indicateDistance_("IndicateDistance"),
      magnetDistance_("MagnetDistance"),
      angleTolerance_("AngleTolerance"),
      sectionsVariable_("Sections", this) {
  abstract_.SetValue(source.abstract_.GetValue());
  indicateDistance_.SetValue(source.indicateDistance_.GetValue());
  magnetDistance_.SetValue(source.magnetDistance_.GetValue());
  angleTolerance_.SetValue(source.angleTolerance_.GetValue());
  RegisterVariables();
  auto& from = const_cast<rSimInterface&>(source);
  // resolved_ is still false here, so AddSection does not resolve the copies; that waits for
  // Resolve on the new interface.
  for (int i = 0; i < from.sections_.Count(); ++i) AddSection(new rSimInterfaceSection(*from.sections_[i], this));
}

void rSimInterface::RegisterVariables() {
  abstract_.SetFlags(520);
  indicateDistance_.SetFlags(1544);
  magnetDistance_.SetFlags(1544);
  angleTolerance_.SetFlags(520);
  sectionsVariable_.SetFlags(520);
  AddVariable(&abstract_);
  AddVariable(&indicateDistance_);
  AddVariable(&magnetDistance_);
  AddVariable(&angleTolerance_);
  AddVariable(&sectionsVariable_);
  SetFlag(FlagInterface);
}

rSimInterface::~rSimInterface() {
  // Each section undoes its connection as it dies, so no peer keeps a
  // pointer into this interface.
  rTQTable<rSimInterfaceSection*> sections;
  // The table is emptied before the sections die, so a query made during their destruction finds
  // no sections instead of deleted ones.
  std::swap(sections, sections_);
  for (int i = 0; i < sections.Count(); ++i) delete sections[i];
}

rFunctionality* rSimInterface::Clone() { return new rSimInterface(*this); }

// --- lifecycle -------------------------------------------------------------------

void rSimInterface::Resolve() {
  SetFlag(FlagOn);
  rASSERT(GetResource());
  for (int i = 0; i < sections_.Count(); ++i) sections_[i]->Resolve();
  // Set after the loop: on the first call, a section appended while it runs is reached by the loop
  // itself and not resolved a second time by AddSection.
  resolved_ = true;
}

void rSimInterface::RemapFeatures() {
  for (int i = 0; i < sections_.Count(); ++i) sections_[i]->RemapFeatures();
}

void rSimInterface::Evaluate() {
  rASSERT(GetResource());
  for (int i = 0; i < sections_.Count(); ++i) sections_[i]->Evaluate();
}

// Empties the table in the same way as the destructor, which then finds nothing left to delete.
// The sections go before the base class lets go of the component.
void rSimInterface::UnAssociate() {
  rTQTable<rSimInterfaceSection*> sections;
  std::swap(sections, sections_);
  for (int i = 0; i < sections.Count(); ++i) delete sections[i];
  rFunctionality::UnAssociate();
}

void rSimInterface::Turn(bool on) {
  if (on)
    SetFlag(FlagOn);
  else
    ClearFlag(FlagOn);
}

void rSimInterface::UpdateConnection() {
  for (int i = 0; i < sections_.Count(); ++i) sections_[i]->UpdateConnection();
}

// --- queries ---------------------------------------------------------------------

bool rSimInterface::IsAbstract() const { return abstract_.GetValue(); }

bool rSimInterface::IsDynamic() const { return false; }

bool rSimInterface::IsConnected() const {
  rASSERT(!IsDynamic());
  return GetConnectedSectionCount() > 0;
}

// Each connected section has one peer, so for a plain interface the two counts agree.
int rSimInterface::GetConnectedInterfaceCount() const { return GetConnectedSectionCount(); }

// A section counts when it both reports a connection and has a peer.
int rSimInterface::GetConnectedSectionCount() const {
  int n = 0;
  for (int i = 0; i < sections_.Count(); ++i)
    if (sections_[i]->IsConnected() && sections_[i]->GetConnectedSection()) ++n;
  return n;
}

// The index is ignored: the first connected section answers, and a plain interface has at most
// one. Null when there is none.
rSimInterface* rSimInterface::GetConnectedInterface(int) const {
  for (int i = 0; i < sections_.Count(); ++i)
    if (sections_[i]->IsConnected() && sections_[i]->GetConnectedSection())
      return sections_[i]->GetConnectedSection()->GetInterface();
  return nullptr;
}

// Returns this interface's own section, not the peer's; the peer is that section's
// GetConnectedSection.
rSimInterfaceSection* rSimInterface::GetConnectedSection(int) const {
  rASSERT(!IsDynamic());
  for (int i = 0; i < sections_.Count(); ++i)
    if (sections_[i]->IsConnected() && sections_[i]->GetConnectedSection()) return sections_[i];
  return nullptr;
}

// Null marks an interface without a template, and FindMatchingSection then tries its sections one
// by one.
rSimInterfaceSection* rSimInterface::GetTemplateSection() const { return nullptr; }

rSimInterfaceSection* rSimInterface::NewDynamicSection() { return nullptr; }

int rSimInterface::SectionCount() const { return sections_.Count(); }

// The index must be from 0 to SectionCount() - 1; it is not tested here.
rSimInterfaceSection* rSimInterface::GetSection(int index) const { return sections_[index]; }

int rSimInterface::GetSectionIndex(const rSimInterfaceSection* section) const {
  for (int i = 0; i < sections_.Count(); ++i)
    if (sections_[i] == section) return i;
  return -1;
}

// Takes the peer's section and gives the position of the own section connected to it, or -1.
int rSimInterface::GetConnectedSectionIndex(const rSimInterfaceSection* section) const {
  for (int i = 0; i < sections_.Count(); ++i)
    if (sections_[i]->GetConnectedSection() == section) return i;
  return -1;
}

// The table takes ownership. The section learns its interface before it is resolved, as resolving
// may need the owner. Null is ignored.
void rSimInterface::AddSection(rSimInterfaceSection* section) {
  if (!section) return;
  sections_.Add(section);
  section->SetInterface(this);
  if (resolved_) section->Resolve();
}

// Takes the section out without deleting it, so ownership goes back to the caller. Its interface
// is cleared even when it was not in the table.
void rSimInterface::RemoveSection(rSimInterfaceSection* section) {
  int at = sections_.Find(section);
  if (at >= 0) sections_.RemoveAt(at);
  if (section) section->SetInterface(nullptr);
}

// The order decides which section FindMatchingSection tries first, so a swap can change which one
// connects.
bool rSimInterface::SwapSections(int a, int b) {
  const int n = sections_.Count();
  if (a < 0 || b < 0 || a >= n || b >= n) return false;
  std::swap(sections_[a], sections_[b]);
  return true;
}

void rSimInterface::NotifyConnectionChange(bool connected, rSimInterfaceSection* section) {
  connectionEvent_.Signal(connected, this, section);
}

// --- matching and connecting ------------------------------------------------------

rSimInterfaceSection* rSimInterface::FindMatchingSection(const rSimInterface* other, rSimInterfaceSection** peer) {
  if (!rASSERT(other)) return nullptr;
  rSimInterfaceSection* templ = other->GetTemplateSection();
  for (int i = 0; i < sections_.Count(); ++i) {
    rSimInterfaceSection* s = sections_[i];
    // For an interface with a template, that section alone is tested, against each own section in
    // turn.
    if (templ) {
      if (s->Match(templ, nullptr)) {
        if (peer) *peer = templ;
        return s;
      }
      continue;
    }
    // Own order comes first: with two sections on each side the pairs are tried as 0-0, 0-1, 1-0,
    // 1-1, and the search stops at the first match.
    for (int j = 0; j < other->SectionCount(); ++j) {
      rSimInterfaceSection* t = other->GetSection(j);
      if (s->Match(t, nullptr)) {
        if (peer) *peer = t;
        return s;
      }
    }
  }
  return nullptr;
}

// Tests the on flag of this side alone, and not whether either side is already connected; Connect
// does that.
bool rSimInterface::Match(const rSimInterface* other) {
  if (!TestFlag(FlagOn) || !other) return false;
  rSimInterfaceSection* peer = nullptr;
  return FindMatchingSection(other, &peer) != nullptr;
}

bool rSimInterface::Connect(rSimInterface* other) {
  // Never to itself: two of its own sections connected to each other make
  // two connected sections, and UnConnect, which takes apart an interface
  // with one connected peer, could not disconnect it again.
  if (!other || other == this) return false;
  // Two plain interfaces already connected to each other count as success, so a repeated call
  // changes nothing.
  if (!IsDynamic() && !other->IsDynamic() && GetConnectedInterfaceCount() == 1 &&
      other->GetConnectedInterfaceCount() == 1 && GetConnectedInterface(0) == other)
    return true;
  // A plain side must be free. A dynamic one may hold other connections, as it gets another
  // section for this one.
  if (GetConnectedInterfaceCount() > 0 && !IsDynamic()) return false;
  if (!other->IsDynamic() && other->GetConnectedInterfaceCount() > 0) return false;
  rSimInterfaceSection* t = nullptr;
  rSimInterfaceSection* s = FindMatchingSection(other, &t);
  // Callers have asked Match before, so finding no pair here is an error and not an ordinary
  // refusal.
  if (!rASSERT(s && t)) return false;
  if (t == other->GetTemplateSection()) {
    t = other->NewDynamicSection();
    if (!rASSERT(t)) return false;
    other->AddSection(t);
  }
  s->Connect(t);
  // Success is read from the sections: both must name each other as peer.
  return s->GetConnectedSection() == t && t->GetConnectedSection() == s;
}

bool rSimInterface::UnConnect(rSimInterface* other) {
  if (!other) return false;
  if (IsDynamic() || other->IsDynamic()) {
    // The peer section of this side's connection to other.
    rSimInterfaceSection* s = nullptr;
    rSimInterfaceSection* p = nullptr;
    // A dynamic side may have several connections, so the one leading to other is searched for. A
    // plain side has a single candidate.
    if (IsDynamic()) {
      for (int i = 0; i < sections_.Count() && !s; ++i) {
        rSimInterfaceSection* peer = sections_[i]->GetConnectedSection();
        if (sections_[i]->IsConnected() && peer && peer->GetInterface() == other) s = sections_[i], p = peer;
      }
    } else {
      if (GetConnectedInterface(0) != other) return false;
      s = GetConnectedSection(0);
      p = s ? s->GetConnectedSection() : nullptr;
    }
    if (!s || !p) return false;
    // A plain other must point back to this interface, otherwise nothing is changed.
    if (!other->IsDynamic() && other->GetConnectedInterface(0) != this) return false;
    // The connection is undone while both sections still exist. After that a dynamic side's
    // section leaves its table before it is deleted, so the table holds no dead pointer.
    s->UnConnect(p);
    if (other->IsDynamic()) {
      other->RemoveSection(p);
      delete p;
    }
    if (IsDynamic()) {
      RemoveSection(s);
      delete s;
    }
    return true;
  }
  // Both plain sides need exactly one connection, and it must be to each other. Anything else
  // returns false and leaves them as they were.
  if (GetConnectedInterfaceCount() != 1 || other->GetConnectedInterfaceCount() != 1) return false;
  if (GetConnectedInterface(0) != other || other->GetConnectedInterface(0) != this) return false;
  GetConnectedSection(0)->UnConnect(other->GetConnectedSection(0));
  return true;
}

// --- plug-and-play settings --------------------------------------------------------

void rSimInterface::SetAngleTolerance(double degrees) { angleTolerance_.SetValue(ClampAngle(degrees)); }

// Clamped on reading too, because the registered variable can hold a value that did not pass
// through the setter.
double rSimInterface::GetAngleTolerance() const { return ClampAngle(angleTolerance_.GetValue()); }

void rSimInterface::SetPlugPlayIndicationDistance(double d) { indicateDistance_.SetValue(d < 0.0 ? 0.0 : d); }

double rSimInterface::GetPlugPlayIndicationDistance() const {
  double d = indicateDistance_.GetValue();
  return d < 0.0 ? 0.0 : d;
}

void rSimInterface::SetPlugPlayMagnetDistance(double d) { magnetDistance_.SetValue(d); }

double rSimInterface::GetPlugPlayMagnetDistance() const {
  double d = magnetDistance_.GetValue();
  return d < 0.0 ? 0.0 : d;
}

// For comparison with a squared distance, which saves the root: 600 gives 360000.
double rSimInterface::GetPlugPlayIndicationSquared() const {
  double d = indicateDistance_.GetValue();
  return d * d;
}

double rSimInterface::GetPlugPlayMagnetSquared() const {
  double d = magnetDistance_.GetValue();
  return d * d;
}

// --- token block ------------------------------------------------------------------

rSimInterfaceSection* rSimInterface::FirstSection() {
  // The older keys have no section block, so the first of them that needs a section makes one. It
  // gets saved connection data at once, ready for the connection keys.
  if (sections_.Count() == 0) {
    auto* section = new rSimInterfaceSection;
    AddSection(section);
    section->AllocatePersistentConnectionData();
  }
  return sections_[0];
}

// The getters are used for both test and output, so it is the clamped values that are compared and
// written.
bool rSimInterface::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  for (int i = 0; i < sections_.Count(); ++i)
    if (!sections_[i]->Write(s, "Section")) return false;
  if (GetAngleTolerance() != kDefaultAngle) {
    *s << "AngleTolerance ";
    s->WriteDouble(GetAngleTolerance());
    *s << "\n";
  }
  if (IsAbstract()) *s << "Abstract 1\n";
  if (GetPlugPlayIndicationDistance() != kDefaultIndication) {
    *s << "IndicationDistance ";
    s->WriteDouble(GetPlugPlayIndicationDistance());
    *s << "\n";
  }
  if (GetPlugPlayMagnetDistance() != kDefaultMagnet) {
    *s << "MagnetDistance ";
    s->WriteDouble(GetPlugPlayMagnetDistance());
    *s << "\n";
  }
  return s->Assert();
}

bool rSimInterface::ReadToken(rStream* s, rString& key) {
  // KeyIndex counts from 1, so the case numbers must follow the order of this list.
  switch (key.KeyIndex(
      "Frame:Fields:Connection:ConnectionNode:ConnectionSection:AngleTolerance:Section:Abstract:IndicationDistance:"
      "MagnetDistance")) {
    case 1:
      return FirstSection()->ReadFrame(s) && s->Assert();
    case 2: {
      rSimInterfaceSection* section = FirstSection();
      rTokenBlock list(s);
      if (!list.Open()) return false;
      rStringToken name;
      while (list.Next(name)) {
        // The shorter list of the single-section form applies here. A name outside it gives null
        // and ends the reading with failure.
        rSimInterfaceField* field = rNewInterfaceField(name, rFieldList::SingleSection);
        if (!field) return false;
        // The field belongs to the section only after AddField, so a failed read has to delete it
        // here.
        if (!field->Read(s)) {
          delete field;
          return false;
        }
        section->AddField(field);
      }
      // Next also stops for reasons other than the end of the block; IsClosed tells a complete
      // list from a broken one.
      return list.IsClosed() && s->Assert();
    }
    case 3:
    case 4: {
      // These keys need a section, so Frame, Fields or a Section block has to come before them.
      if (!rASSERT(sections_.Count() > 0)) return false;
      rSimInterfaceSection* section = sections_[0];
      long long id = 0;
      if (!s->ReadInt(id)) return false;
      // A section that came from a Section block may have no saved data yet.
      if (!section->HasPersistentConnectionData()) section->AllocatePersistentConnectionData();
      if (key.KeyIndex("Connection:") == 1)
        section->SetPersistentConnectionInterface(std::int32_t(id));
      else
        section->SetPersistentConnectionNode(std::int32_t(id));
      // Section 0 is assumed until ConnectionSection says otherwise. That key must therefore
      // follow this one, or its number would be reset.
      section->SetPersistentConnectionSection(0);
      return s->Assert();
    }
    case 5: {
      if (!rASSERT(sections_.Count() > 0)) return false;
      rSimInterfaceSection* section = sections_[0];
      long long n = 0;
      if (!s->ReadInt(n)) return false;
      if (!section->HasPersistentConnectionData()) section->AllocatePersistentConnectionData();
      section->SetPersistentConnectionSection(int(n));
      // With n = 2 the table needs at least three sections, the third with saved data, or reading
      // fails. Zero leaves the data with the first section.
      if (n != 0) {
        // The saved connection belongs to own section n.
        if (n < 0 || n >= sections_.Count() || !sections_[int(n)]->HasPersistentConnectionData()) return false;
        section->MovePersistentConnectionInformation(int(n));
      }
      return s->Assert();
    }
    case 6: {
      double v = 0;
      if (!s->ReadDouble(v)) return false;
      SetAngleTolerance(v);
      return s->Assert();
    }
    case 7: {
      auto* section = new rSimInterfaceSection;
      // Added before it is read, so it has its interface while reading, and after a failure the
      // table still owns it.
      AddSection(section);
      return section->Read(s);
    }
    case 8: {
      long long v = 0;
      if (!s->ReadInt(v)) return false;
      abstract_.SetValue(v != 0);
      return s->Assert();
    }
    case 9: {
      double v = 0;
      if (!s->ReadDouble(v)) return false;
      SetPlugPlayIndicationDistance(v);
      return s->Assert();
    }
    case 10: {
      double v = 0;
      if (!s->ReadDouble(v)) return false;
      SetPlugPlayMagnetDistance(v);
      return s->Assert();
    }
    default:
      return rFunctionality::ReadToken(s, key);
  }
}
