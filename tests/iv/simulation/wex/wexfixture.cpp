/*
 * Stands in for the executor by turning calls into text lines in one shared list, whose order is
 * the order of the calls. Queries are answered from maps the test fills beforehand, and a missing
 * entry gives a neutral answer instead of a failure. The free functions convert between XML
 * elements and text and settle who frees the element.
 */
#include "wexfixture.h"

#include <gtest/gtest.h>

#include "foundation/rstring.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"

namespace wexfx {

Runtime::Runtime() = default;

Runtime::~Runtime() = default;

void Runtime::ScheduleTime(double seconds) { calls.push_back(Format("Time %g", seconds).c_str()); }

void Runtime::ScheduleWaitInput(int port, bool value, double timeout) {
  calls.push_back(Format("WaitInput %d %d %g", port, value ? 1 : 0, timeout).c_str());
}

void Runtime::SignalOutput(int port, bool value) { calls.push_back(Format("Output %d %d", port, value ? 1 : 0).c_str()); }

void Runtime::ScheduleSubRoutineCall(rWexRoutine* routine) {
  // A null routine is logged as "Call (null)" instead of being dereferenced.
  calls.push_back(std::string("Call ") + (routine ? routine->name.c_str() : "(null)"));
}

void Runtime::ScheduleWaitCondition(rWexStatement* statement, double timeout) {
  // The line holds only the timeout, so the statement itself is kept for the test to reach.
  waiting = statement;
  calls.push_back(Format("WaitCondition %g", timeout).c_str());
}

void Runtime::ScheduleRemoteActionCall(const char* route) { calls.push_back(std::string("RemoteCall ") + route); }

void Runtime::ScheduleRemoteActionWait(const char* route) { calls.push_back(std::string("RemoteWait ") + route); }

bool Runtime::GetInputValue(int port) const {
  auto it = inputs.find(port);
  // Searching with find keeps the map unchanged; a port without an entry reads as false.
  return it != inputs.end() && it->second;
}

rString Runtime::FindPublishedStandardAction(const char* action) const {
  auto it = actions.find(action);
  return rString(it == actions.end() ? "" : it->second.c_str());
}

rSmartTarget* Runtime::FindRobotFrame(bool tool, const char* name) const {
  const auto& table = tool ? tools : bases;
  // Logged before the search, so a failed look-up leaves its line too; the cast is needed because
  // this override is const.
  const_cast<Runtime*>(this)->calls.push_back(std::string(tool ? "FindTool " : "FindBase ") + name);
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

void Runtime::PlaceRobotFrame(rSmartTarget* frame, const rMatrix& position) {
  // Finds the name by pointer: a frame listed under two names logs two lines, an unlisted one
  // none.
  for (const auto* table : {&bases, &tools})
    for (const auto& [name, f] : *table)
      if (f == frame) calls.push_back(Format("Place %s %g %g %g", name.c_str(), position.GetP().x, position.GetP().y,
                                            position.GetP().z)
                                         .c_str());
}

std::string Xml(const rXMLTree::Element* element) { return element ? element->ToString().c_str() : ""; }

std::string XmlOf(rXMLTree::Element* element) {
  std::string text = Xml(element);
  delete element;
  return text;
}

std::string Document(const rWexProgram& program) { return XmlOf(program.Serialize()); }

rXMLTree::Element* Parse(const std::string& text) {
  rXMLTree tree;
  // EXPECT lets the function go on to its return, as ASSERT needs a void function.
  EXPECT_TRUE(tree.ReadText(rString(text.c_str()))) << tree.LastError().c_str() << "\n" << text;
  // Detached because the local tree ends with this call.
  return tree.DetachRoot();
}

}  // namespace wexfx
