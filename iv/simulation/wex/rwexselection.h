#pragma once
// The selections of the robot language: rWexProgramSelection
// ("WexProgramSelection") holds robot programs, rWexStatementSelection
// ("WexStatementSelection") their position statements. The simulation
// context registers one of each with the selection pool and gives them
// their entries, display names and layers; the items are filled by the
// program window and the statement commands.
#include "service/rselection.h"

class rWexProgramSelection : public rSelection {
public:
  static const char* const ClassID;  // "WexProgramSelection"
  rWexProgramSelection();
  ~rWexProgramSelection() override;
  const char* GetClass() const override { return ClassID; }
};

class rWexStatementSelection : public rSelection {
public:
  static const char* const ClassID;  // "WexStatementSelection"
  rWexStatementSelection();
  ~rWexStatementSelection() override;
  const char* GetClass() const override { return ClassID; }
};
