/*
 * Keeps a route text per statement and leaves its lookup to the executor, so a statement holds no
 * pointer to the component it addresses. The base class stores, copies and writes the text; the
 * derived classes add their element names and what Execute schedules. A route comes from a
 * constructor, from SetRoute or, for the gripper statements, from RemapStatement, and the next
 * Execute uses whatever text is there.
 */
#pragma once
// Statements that use the published actions of other components through a
// route ("Robot2::Main", "Hub::Gripper::Pick%GRIPPER_GRASP"), resolved anew
// at every execution:
//   rWexRemoteCallStatement  starts the action and goes on at once
//   rWexRemoteWaitStatement  waits until the action has completed
//   rWexGraspStatement, rWexReleaseStatement  start the gripper's standard
//     action and wait for it; RemapStatement finds the route again.
// Each writes <element>\n<child>route</child>\n</element>:
//   wxf2_RemoteRoutineCall/wxf2_RemoteRoutineCallString,
//   wxf2_RemoteRoutineWait/wxf2_RemoteRoutineWaitString,
//   wxf2_Grasp/wxf2_GraspString, wxf2_Release/wxf2_ReleaseString.
#include "foundation/rstorable.h"
#include "simulation/wex/language/rwexstatement.h"

class rWexRouteStatement : public rWexStatement {
public:
  rWexRouteStatement(rWexRoutine* routine, const char* route) : rWexStatement(routine), route(route ? route : "") {}
  // Takes the route text over unchanged but belongs to the given routine. A gripper statement
  // cloned into another program therefore still names the old action until RemapStatement is
  // called.
  rWexRouteStatement(const rWexRouteStatement& other, rWexRoutine* routine)
      : rWexStatement(other, routine), route(other.route) {}
  // Throws rStorableException without the child.
  rWexRouteStatement(const rXMLTree::Element* element, rWexRoutine* routine, const char* child);
  ~rWexRouteStatement() override;

  // Does nothing here, so a caller can remap route statements of mixed kinds: call and wait
  // statements keep the route they were given.
  virtual void RemapStatement() {}
  const rString& GetRoute() const { return route; }
  // Null is stored as an empty text, as in the constructor. The route is not checked here.
  void SetRoute(const char* text) { route = rStoreString(text ? text : ""); }

  rStoreString route;

protected:
  // The result is released to the caller, who must delete it or append it to a tree.
  rXMLTree::Element* SerializeAs(const char* element, const char* child) const;
};

class rWexRemoteCallStatement : public rWexRouteStatement {
public:
  // Both names belong to the file format: changing one makes programs saved earlier unreadable.
  // The element constructor checks only for the child, not for the name of the element itself.
  static constexpr const char* kElement = "wxf2_RemoteRoutineCall";
  static constexpr const char* kChild = "wxf2_RemoteRoutineCallString";
  rWexRemoteCallStatement(rWexRoutine* routine, const char* route) : rWexRouteStatement(routine, route) {}
  rWexRemoteCallStatement(const rXMLTree::Element* element, rWexRoutine* routine)
      : rWexRouteStatement(element, routine, kChild) {}
  rWexRemoteCallStatement(const rWexRemoteCallStatement& other, rWexRoutine* routine)
      : rWexRouteStatement(other, routine) {}
  rXMLTree::Element* Serialize() const override { return SerializeAs(kElement, kChild); }
  void Execute() override;
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexRemoteCallStatement(*this, routine); }
};

// Separate from the call so that other statements can run between the start of an action and the
// wait for its end; both must carry the same route to mean the same action.
class rWexRemoteWaitStatement : public rWexRouteStatement {
public:
  static constexpr const char* kElement = "wxf2_RemoteRoutineWait";
  static constexpr const char* kChild = "wxf2_RemoteRoutineWaitString";
  rWexRemoteWaitStatement(rWexRoutine* routine, const char* route) : rWexRouteStatement(routine, route) {}
  rWexRemoteWaitStatement(const rXMLTree::Element* element, rWexRoutine* routine)
      : rWexRouteStatement(element, routine, kChild) {}
  rWexRemoteWaitStatement(const rWexRemoteWaitStatement& other, rWexRoutine* routine)
      : rWexRouteStatement(other, routine) {}
  rXMLTree::Element* Serialize() const override { return SerializeAs(kElement, kChild); }
  void Execute() override;
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexRemoteWaitStatement(*this, routine); }
};

// Start the gripper's standard action, then wait for it.
class rWexGripperStatement : public rWexRouteStatement {
public:
  using rWexRouteStatement::rWexRouteStatement;
  // Schedules both steps in one execution, the start before the wait, with the same route.
  void Execute() override;
  // The route becomes the one to the standard action; empty when no such
  // action is reachable.
  void RemapStatement() override;
  // Passed by RemapStatement to the executor as the name to search for. Being pure virtual, it
  // must not be reached from a constructor of rWexGripperStatement, so RemapStatement can be
  // called only on a finished object.
  virtual const char* StandardAction() const = 0;
};

class rWexGraspStatement : public rWexGripperStatement {
public:
  static constexpr const char* kElement = "wxf2_Grasp";
  static constexpr const char* kChild = "wxf2_GraspString";
  rWexGraspStatement(rWexRoutine* routine, const char* route) : rWexGripperStatement(routine, route) {}
  rWexGraspStatement(const rXMLTree::Element* element, rWexRoutine* routine)
      : rWexGripperStatement(element, routine, kChild) {}
  rWexGraspStatement(const rWexGraspStatement& other, rWexRoutine* routine) : rWexGripperStatement(other, routine) {}
  rXMLTree::Element* Serialize() const override { return SerializeAs(kElement, kChild); }
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexGraspStatement(*this, routine); }
  // With an executor, RemapStatement turns this name into a full route such as
  // "Hub::Gripper::Pick%GRIPPER_GRASP".
  const char* StandardAction() const override { return "GRIPPER_GRASP"; }
};

class rWexReleaseStatement : public rWexGripperStatement {
public:
  static constexpr const char* kElement = "wxf2_Release";
  static constexpr const char* kChild = "wxf2_ReleaseString";
  rWexReleaseStatement(rWexRoutine* routine, const char* route) : rWexGripperStatement(routine, route) {}
  rWexReleaseStatement(const rXMLTree::Element* element, rWexRoutine* routine)
      : rWexGripperStatement(element, routine, kChild) {}
  rWexReleaseStatement(const rWexReleaseStatement& other, rWexRoutine* routine)
      : rWexGripperStatement(other, routine) {}
  rXMLTree::Element* Serialize() const override { return SerializeAs(kElement, kChild); }
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexReleaseStatement(*this, routine); }
  const char* StandardAction() const override { return "GRIPPER_RELEASE"; }
};
