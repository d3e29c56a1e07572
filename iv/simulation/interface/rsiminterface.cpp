#include "simulation/interface/rsiminterface.h"

rSimInterface::rSimInterface() { SetFlag(FlagInterface); }

rSimInterface::rSimInterface(const rSimInterface& o) : rFunctionality(o) { SetFlag(FlagInterface); }

rSimInterface::~rSimInterface() = default;

rFunctionality* rSimInterface::Clone() { return new rSimInterface(*this); }

void rSimInterface::UpdateConnection() {}

bool rSimInterface::IsConnected() const { return false; }

bool rSimInterfaceField::UnConnect() { return false; }
