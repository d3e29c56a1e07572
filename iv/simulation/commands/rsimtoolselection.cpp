#include "simulation/commands/rsimtoolselection.h"

const char* const rSimToolSelection::ClassID = "SimToolSelection";
const char* const rSimBaseSelection::ClassID = "SimBaseSelection";

rSimToolSelection::rSimToolSelection() : rSelection(ClassID) {}
rSimToolSelection::~rSimToolSelection() = default;

rSimBaseSelection::rSimBaseSelection() : rSelection(ClassID) {}
rSimBaseSelection::~rSimBaseSelection() = default;
