#pragma once
// Robot program files (the XML form of WEX): the data is read as a program
// document for an executor stand-in without controller or component, as the
// executor reads a program file. A program that read is written, and that
// text must read again and write the same; a copy, the routine clipboard,
// renaming and the positions are worked through, and every statement runs
// once against the stand-in. The data is also loaded as a routine file
// (from the scratch folder) into an empty program.
#include <memory>
#include <string>
#include <string_view>

#include "foundation/rexception.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "foundation/rxmltree.h"
#include "messages.h"
#include "scene/rmessage.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexruntime.h"
#include "simulation/wex/language/rwexstatement.h"
#include "support.h"

namespace zsfuzz {

namespace detail {

// An executor that runs nothing: no controller, no component, no inputs;
// statements that continue the program are only counted.
struct WexStandIn : rWexRuntime {
  rSimController* GetController() const override { return nullptr; }
  rSimResource* GetResource() const override { return nullptr; }
  rMessageContext* GetMessageContext() const override { return Messages(); }
  void ScheduleNoOper() override { ++scheduled; }
  void ScheduleTime(double) override { ++scheduled; }
  void ScheduleWaitInput(int, bool, double) override { ++scheduled; }
  void SignalOutput(int, bool) override {}
  void ScheduleSubRoutineCall(rWexRoutine*) override { ++scheduled; }
  void RepeatStatement() override {}
  void ScheduleWaitCondition(rWexStatement*, double) override { ++scheduled; }
  void ScheduleRemoteActionCall(const char*) override {}
  void ScheduleRemoteActionWait(const char*) override { ++scheduled; }
  void HaltSimulation() override {}
  bool GetInputValue(int port) const override { return port % 2 == 1; }
  rString FindPublishedStandardAction(const char*) const override { return rString(); }
  rSmartTarget* FindRobotFrame(bool, const char*) const override { return nullptr; }
  void PlaceRobotFrame(rSmartTarget*, const rMatrix&) override {}

  int scheduled = 0;
};

inline std::string WexDocument(rWexProgram& program) {
  rMemoryStream s;
  program.SaveToStream(&s);
  return s.GetText();
}

inline void RunStatements(rWexRoutine* routine) {
  if (!routine) return;
  for (int i = 0; i < routine->GetStatementCount(); ++i) {
    try {
      routine->GetStatement(i)->Execute();
    } catch (const rException&) {
      // A statement that cannot run here (an expression that does not
      // compile, a value that cannot be computed) says so.
    }
  }
}

}  // namespace detail

inline void ReadWexProgram(std::string_view data) {
  detail::WexStandIn executor;
  std::unique_ptr<rWexProgram> program;
  {
    rMemoryStream s{std::string(data)};
    s.SetUriText(rString(ScratchUri("program.xml")));
    // A program lacking a part is refused with the storable exception.
    try {
      program.reset(rWexProgram::ReadDocument(&s, &executor));
    } catch (const rStorableException&) {
    }
  }
  if (program) {
    const std::string text = detail::WexDocument(*program);
    rMemoryStream in(text);
    std::unique_ptr<rWexProgram> again(rWexProgram::ReadDocument(&in, &executor));
    if (!again) RoundTripFailed("a written program does not read again", data, text);
    const std::string text2 = detail::WexDocument(*again);
    if (text2 != text) RoundTripFailed("a program read back writes another text", text, text2);

    // Without a controller a copy leaves the taught positions out (they are
    // cloned for a controller only; the executor copies through the text).
    std::unique_ptr<rWexProgram> copy(new rWexProgram(*program, nullptr));
    detail::WexDocument(*copy);

    detail::RunStatements(program->GetMainRoutine());
    for (int i = 0; i < program->GetRoutineCount(); ++i) detail::RunStatements(program->GetRoutine(i));

    rMatrix shift;
    shift.TranslateAbs(10, -20, 30);
    const rMatrix frame;
    program->TransformPositions(shift, frame);
    program->Hold();
    program->Release();
    if (program->GetRoutineCount() > 0) {
      rWexRoutine* first = program->GetRoutine(0);
      program->CopyRoutine(first);
      program->PasteRoutine();
      program->RenameRoutine(first, program->GetUniqueName().c_str());
      program->CutRoutine(first);
      program->PasteRoutine();
    }
    program->CopyRoutine(program->GetMainRoutine());
    program->PasteRoutine();
    detail::WexDocument(*program);
  }

  // The same bytes as a routine file taken into an empty program.
  WriteScratchFile("routine.xml", data);
  rWexProgram empty(&executor);
  empty.programName = rStoreString("Fuzz");
  bool loaded = false;
  try {
    loaded = empty.LoadRoutine("Loaded", rUri(ScratchUri("routine.xml").c_str()));
  } catch (const rStorableException&) {
  }
  if (loaded) {
    detail::RunStatements(empty.GetRoutine("Loaded"));
    detail::WexDocument(empty);
  }
}

}  // namespace zsfuzz
