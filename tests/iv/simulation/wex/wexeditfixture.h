#pragma once
// A robot cell set up for editing robot positions in the 3D view: the
// executor cell of the samples' six-axis robot, the robot language's
// selections, the drag utilities and the position, routine, program and
// robot world drag commands registered as the program registers them, and
// the warnings and errors the command manager reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dragfixture.h"
#include "execfixture.h"
#include "foundation/rmatrix.h"
#include "rt/rtcmdevent.h"
#include "service/rdragcommands.h"
#include "simulation/commands/rrobotworldrotatecommand.h"
#include "simulation/commands/rrobotworldtranslatecommand.h"
#include "simulation/wex/commands/rwexholdpointscommand.h"
#include "simulation/wex/commands/rwexprogramrotatecommand.h"
#include "simulation/wex/commands/rwexprogramtranslatecommand.h"
#include "simulation/wex/commands/rwexroutinerotatecommand.h"
#include "simulation/wex/commands/rwexroutinetranslatecommand.h"
#include "simulation/wex/commands/rwexselectcommands.h"
#include "simulation/wex/commands/rwexselection.h"
#include "simulation/wex/commands/rwexstatementrotatecommand.h"
#include "simulation/wex/commands/rwexstatementtranslatecommand.h"

class rWexMotionStatement;

namespace wexeditfx {

struct EditCell : execfx::Cell, dragfx::Utilities {
  EditCell();
  ~EditCell();

  rCommandManager& Manager() { return desk.manager; }
  // The position's place in the world: its base frame times its target.
  static rMatrix WorldOf(rWexMotionStatement* statement);
  // The warnings (and errors) reported since the last call.
  std::vector<std::string> TakeWarnings();

  rWexStatementSelection statements;
  rWexRoutineSelection routines;
  rWexProgramSelection programs;
  rWexStatementSelectCommand selectStatement;
  rWexRoutineSelectCommand selectRoutine;
  rWexProgramSelectCommand selectProgram;
  rWexStatementTranslateCommand statementTranslate;
  rWexStatementRotateCommand statementRotate;
  rWexRoutineTranslateCommand routineTranslate;
  rWexRoutineRotateCommand routineRotate;
  rWexProgramTranslateCommand programTranslate;
  rWexProgramRotateCommand programRotate;
  rWexHoldPointsCommand hold;
  rRobotWorldTranslateCommand worldTranslate;
  rRobotWorldRotateCommand worldRotate;
};

// Positions equal within 1e-6 and axes within 1e-6.
::testing::AssertionResult SamePlace(const rMatrix& a, const rMatrix& b);

}  // namespace wexeditfx
