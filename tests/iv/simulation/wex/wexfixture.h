#pragma once
// Helpers of the robot language tests: an executor stand-in that records
// what the statements ask of it, and XML text in and out.
#include <map>
#include <string>
#include <vector>

#include "foundation/rxmltree.h"
#include "messagecollector.h"
#include "scene/rcmdevent.h"
#include "scene/rmessage.h"
#include "simulation/wex/language/rwexruntime.h"

class rWexProgram;

namespace wexfx {

// Records every call as one line ("NoOper", "Time 0.5", "WaitInput 3 1 -1",
// ...), answers inputs from a table and frames from a name table.
struct Runtime : rWexRuntime {
  Runtime();
  ~Runtime() override;

  rSimController* GetController() const override { return controller; }
  rSimResource* GetResource() const override { return component; }
  rMessageContext* GetMessageContext() const override { return const_cast<rMessageContext*>(&posted.context); }
  void ScheduleNoOper() override { calls.push_back("NoOper"); }
  void ScheduleTime(double seconds) override;
  void ScheduleWaitInput(int port, bool value, double timeout) override;
  void SignalOutput(int port, bool value) override;
  void ScheduleSubRoutineCall(rWexRoutine* routine) override;
  void RepeatStatement() override { calls.push_back("Repeat"); }
  void ScheduleWaitCondition(rWexStatement* statement, double timeout) override;
  void ScheduleRemoteActionCall(const char* route) override;
  void ScheduleRemoteActionWait(const char* route) override;
  void HaltSimulation() override { calls.push_back("Halt"); }
  bool GetInputValue(int port) const override;
  rString FindPublishedStandardAction(const char* action) const override;
  rSmartTarget* FindRobotFrame(bool tool, const char* name) const override;
  void PlaceRobotFrame(rSmartTarget* frame, const rMatrix& position) override;

  rSimController* controller = nullptr;
  rSimResource* component = nullptr;
  std::map<int, bool> inputs;
  std::map<std::string, std::string> actions;
  std::map<std::string, rSmartTarget*> bases, tools;
  std::vector<std::string> calls;
  rWexStatement* waiting = nullptr;
  zstest::MessageCollector posted{{.name = "wex", .whole = true, .levels = true}};
};

// The element's markup.
std::string Xml(const rXMLTree::Element* element);
// Writes and frees the element.
std::string XmlOf(rXMLTree::Element* element);
// The program's whole document.
std::string Document(const rWexProgram& program);
// Parses one element (caller owns it); fails the test on malformed text.
rXMLTree::Element* Parse(const std::string& text);

}  // namespace wexfx
