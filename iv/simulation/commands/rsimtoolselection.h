#pragma once
// The selections of robot frames: rSimToolSelection ("SimToolSelection")
// holds tool frames, rSimBaseSelection ("SimBaseSelection") base frames.
// The simulation context registers one of each with the selection pool and
// gives them their entries; the items are filled by the robot frame
// commands.
#include "service/rselection.h"

class rSimToolSelection : public rSelection {
public:
  static const char* const ClassID;  // "SimToolSelection"
  rSimToolSelection();
  ~rSimToolSelection() override;
  const char* GetClass() const override { return ClassID; }
};

class rSimBaseSelection : public rSelection {
public:
  static const char* const ClassID;  // "SimBaseSelection"
  rSimBaseSelection();
  ~rSimBaseSelection() override;
  const char* GetClass() const override { return ClassID; }
};
