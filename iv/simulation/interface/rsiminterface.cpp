#include "simulation/interface/rsiminterface.h"

rSimInterface::rSimInterface() { SetFlag(FlagInterface); }

rSimInterface::rSimInterface(const rSimInterface& o) : rFunctionality(o) {
  SetFlag(FlagInterface);
  for (int i = 0; i < o.SectionCount(); ++i) AddSection();
}

rSimInterface::~rSimInterface() {
  // Each section undoes its connection as it dies, so no peer keeps a
  // pointer into this interface.
  for (int i = 0; i < sections_.Count(); ++i) delete sections_[i];
  sections_.Clear();
}

rFunctionality* rSimInterface::Clone() { return new rSimInterface(*this); }

void rSimInterface::UpdateConnection() {}

bool rSimInterface::IsConnected() const {
  for (int i = 0; i < sections_.Count(); ++i)
    if (sections_[i]->IsConnected()) return true;
  return false;
}

// --- connections through sections -------------------------------------------

rSimInterface* rSimInterface::GetConnectedInterface(int index) const {
  if (index < 0) return nullptr;
  for (int i = 0; i < sections_.Count(); ++i) {
    rSimInterfaceSection* peer = sections_[i]->GetConnectedSection();
    if (peer && index-- == 0) return peer->GetInterface();
  }
  return nullptr;
}

void rSimInterface::UnConnect(rSimInterface* other) {
  if (!other) return;
  for (int i = 0; i < sections_.Count(); ++i) {
    rSimInterfaceSection* peer = sections_[i]->GetConnectedSection();
    if (peer && peer->GetInterface() == other) sections_[i]->UnConnect();
  }
}

rSimInterfaceSection* rSimInterface::AddSection() {
  auto* section = new rSimInterfaceSection(this);
  sections_.Add(section);
  return section;
}

rSimInterfaceSection::rSimInterfaceSection(rSimInterface* owner) : interface_(owner) {}

rSimInterfaceSection::~rSimInterfaceSection() { UnConnect(); }

bool rSimInterfaceSection::Connect(rSimInterfaceSection* peer) {
  if (!peer || peer->interface_ == interface_) return false;
  if (peer_ == peer && peer->peer_ == this) return true;
  if (peer_ || peer->peer_) return false;
  peer_ = peer;
  peer->peer_ = this;
  return true;
}

bool rSimInterfaceSection::UnConnect() {
  if (!peer_) return false;
  rSimInterfaceSection* peer = peer_;
  peer_ = nullptr;
  if (peer->peer_ == this) peer->peer_ = nullptr;
  return true;
}

bool rSimInterfaceField::UnConnect() { return false; }
