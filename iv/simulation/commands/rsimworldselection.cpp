/*
 * Stores the world pointer as given, null included; every other member starts out default.
 */
#include "simulation/commands/rsimworldselection.h"

const char* const rSimWorldSelection::ClassID = "SimWorldSelection";

rSimWorldSelection::rSimWorldSelection(rSimNode* world) : rSelection(ClassID), world_(world), layoutUri_("LayoutUri") {}

rSimWorldSelection::~rSimWorldSelection() = default;
