/*
 * Defines the two class ids and passes each to the rSelection constructor, so the base receives
 * the same string that GetClass returns.
 */
#include "simulation/wex/rwexselection.h"

const char* const rWexProgramSelection::ClassID = "WexProgramSelection";
const char* const rWexStatementSelection::ClassID = "WexStatementSelection";

rWexProgramSelection::rWexProgramSelection() : rSelection(ClassID) {}
rWexProgramSelection::~rWexProgramSelection() = default;

rWexStatementSelection::rWexStatementSelection() : rSelection(ClassID) {}
rWexStatementSelection::~rWexStatementSelection() = default;
