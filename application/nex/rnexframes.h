#pragma once
// The controller's tool frames, base frames and positions as frames of the
// 3D view, and the selections that hold picked ones.
//
// An rNexFrame owns the scene frame it is shown as; the frame's user data
// points back to it, so a pick leads from the scene frame to the controller
// frame. Smart pointers to an rNexFrame (selections' callers, undo records)
// are cleared when it dies.
//
// The frames reach the controller of their robot only through
// rNexControllerFinder: the connection behaviour that knows the controller
// is found by one function (rNexControllerOf), which tests replace.
//
// All of it lives on the GUI thread.
#include <functional>

#include "foundation/rmatrix.h"
#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"
#include "rt/rtsmartptr.h"
#include "scene/rframe.h"
#include "service/rvisualselection.h"

class rDsgElement;
class rFunctionality;
class rSimResource;
class rSimRobotController;

class rNexFrame : public rSmartTarget {
 public:
  ~rNexFrame() override;

  // The controller frame a scene frame stands for, or null.
  static rNexFrame* Of(const rFrame* frame);

  rString module;                 // a position's program module; empty otherwise
  rFrame frame;                   // shown in the 3D view; user data: this
  rSimResource* owner = nullptr;  // the robot component of the connection
  rDsgElement* node = nullptr;    // where the frame is shown

 protected:
  // Looks the kind's material up; a library without it leaves the frame's
  // default look.
  explicit rNexFrame(const char* material);
};

class rNexBase : public rNexFrame {
 public:
  rNexBase();
  // The base as the controller has it; the frame commands edit it, the
  // window shows it.
  rMatrix baseMatrix;
  rMatrix* editMatrix = &baseMatrix;
};

class rNexTool : public rNexFrame {
 public:
  rNexTool();
};

class rNexPosition : public rNexFrame {
 public:
  rNexPosition();
  // The base (0 to 16) the position refers to; -1 until the window assigns
  // one.
  int baseNumber = -1;
};

// Picked controller frames of any kind; the kind selections narrow it only
// by name. The entries' frames carry the highlight and indicate flags.
class rNexFrameSelection : public rFramePickSelection {
 public:
  static const char* const ClassID;  // "NexFrameSelection"
  rNexFrameSelection();
  ~rNexFrameSelection() override;

  // The frame of the first entry; null when empty.
  rNexFrame* GetCurrentFrame() const;
  // Replaces the entries by frame (null: empties), in one change bracket,
  // and re-tests the commands of the selection.
  void SetCurrentFrame(rNexFrame* frame);

 protected:
  explicit rNexFrameSelection(const char* classId);
};

class rNexBaseSelection : public rNexFrameSelection {
 public:
  static const char* const ClassID;  // "NexBaseSelection"
  rNexBaseSelection();
};

class rNexToolSelection : public rNexFrameSelection {
 public:
  static const char* const ClassID;  // "NexToolSelection"
  rNexToolSelection();
};

class rNexPositionSelection : public rNexFrameSelection {
 public:
  static const char* const ClassID;  // "NexPositionSelection"
  rNexPositionSelection();
};

// The one controller connection the window is bound to (set by the window,
// never by picks); its item name is the connection's behaviour name.
class rNex1ConnectionSelection : public rHitInfoSelection {
 public:
  static const char* const ClassID;  // "NexConnectionSelection"
  rNex1ConnectionSelection();
  ~rNex1ConnectionSelection() override;

  int Count() const override;
  rString GetItemName(int index) const override;
  void HilightElement(rHitInfo&) override {}
  void UnHilightElement(rHitInfo&) override {}
  bool TestItemAdd(rHitInfo*) override { return false; }

  // Holds connection (null: none), with one change notification.
  void SetConnection(rFunctionality* connection);
  rFunctionality* GetConnection() const;

 private:
  rTSmartPtr<rFunctionality> connection_;
};

// Kinds of controller frames, as the commands and the select filter use
// them: 0 any, 1 bases, 2 tools, 3 positions.
enum rNexFrameKind : unsigned char { NexAnyFrame = 0, NexBaseFrame = 1, NexToolFrame = 2, NexPositionFrame = 3 };
// The selection class id of a kind (kinds above 3: null).
const char* rNexSelectionClassOf(int kind);
// Whether frame is of kind (0: any controller frame).
bool rNexFrameIsKind(const rNexFrame* frame, int kind);

// The controller that a robot component's connection drives; null when
// the component has no connection or the connection no controller.
using rNexControllerFinder = std::function<rSimRobotController*(rSimResource*)>;
rSimRobotController* rNexControllerOf(rSimResource* owner);
