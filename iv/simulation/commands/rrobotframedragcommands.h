#pragma once
// Moving and turning one robot tool or base frame with the mouse:
//
//   class                   name             registered as
//   rToolTranslateCommand   "TranslateTool"  "simTranslateRobotTool"
//   rToolRotateCommand      "RotateTool"     "simRotateRobotTool"
//   dIzuzTranslateCommand   "TranslateBase"  "simTranslateRobotBase"
//   dIzuzRotateCommand      "RotateBase"     "simRotateRobotBase"
//
// The four are one mechanism (rRobotFrameDragCommand) that differs in the
// kind of frame (the tool selection and tool lists, or the base selection
// and base lists) and in the motion (the "simTranslate" or the "simRotate"
// utility). A run takes the current frame of its selection, places the
// utility's handles on it (the application data's object matrix is the
// frame's world matrix W · T, the parent matrix W, the world matrix of the
// frame's reference node), records one undo step and runs the utility
// nested. Each change the utility reports (notification bits 8 or 16) is
// written back into the frame through the list that owns it: a translation
// changes only the position part of the frame's matrix T, a rotation only
// its rotation part. The frame's change event then reaches the WEX
// statements that use it.
//
// A run is refused with a warning, nothing changed and no undo step, when
// nothing is selected ("Nothing Selected"), when the frame's list is not
// part of a behaviour ("Unassociated Tool cannot be manipulated. Command
// aborted!") or when the frame's position is an expression ("Parametric
// Tool cannot be manipulated. Command aborted!"), "Base" for the base
// commands.
//
// Undo puts back the frame's matrix from before the drag, however many
// steps the drag took. The undo record holds the frame weakly: when the
// frame is gone (its robot was deleted) or has left its list, Undo changes
// nothing and answers 0.
//
// The rotate commands turn the orient-snap command's normal axis to 5 (a
// robot frame looks into the face) from Open to Close, and put back what it
// was.
#include "foundation/rmatrix.h"
#include "rt/rtsmartptr.h"
#include "service/rcommand.h"
#include "service/rdragsupport.h"

class rApplicationData;
class rOrientSnapCommand;
class rSimBaseFrame;
class rSimBaseFrameList;
class rSimRobotFrameSelection;

class rRobotFrameDragCommand : public rCommand {
public:
  enum FrameKind { ToolFrame, BaseFrame };
  enum Motion { Translation, Rotation };

  // The undo record: the frame (weakly) and its position matrix relative to
  // its reference node when the record was made.
  class FrameMemento : public rCommandMemento {
  public:
    FrameMemento(const rRobotFrameDragCommand* owner, rSimBaseFrame* frame, const rMatrix& matrix);
    ~FrameMemento() override;
    const rRobotFrameDragCommand* GetOwner() const { return owner_; }
    rSimBaseFrame* GetFrame() const;
    const rMatrix& GetMatrix() const { return matrix_; }

  private:
    const rRobotFrameDragCommand* owner_;
    rTSmartPtr<rSimBaseFrame> frame_;
    rMatrix matrix_;
  };

  ~rRobotFrameDragCommand() override;

  bool UndoSupported() override { return false; }
  // The current frame's matrix; null when nothing is selected or the frame
  // is not in a list of the command's kind.
  rCommandMemento* CreateMemento() override;
  int Undo(rCommandMemento& memento) override;
  // Finds the utility (once), the selection (every run); the rotate commands
  // save the orient-snap direction and set 5. Close puts it back.
  void Open() override;
  void Close() override;
  bool SupportsOverrideActivation() override { return true; }

  FrameKind GetFrameKind() const { return kind_; }
  Motion GetMotion() const { return motion_; }
  // The list of the command's kind that holds frame, with the frame's index
  // there; null (index -1) when the frame is null, its behaviour is no such
  // list or the frame is not in it.
  rSimBaseFrameList* FindList(rSimBaseFrame* frame, int& index) const;

  // States: the checks, then the set-up of the drag (translate_state for
  // the translate commands, rotate_state for the rotate commands).
  void init_state();
  void translate_state();
  void rotate_state();
  // Follows the utility's changes.
  void Notify(rCommand* command, rCommand::NotificationType type);

protected:
  // The texts of a command, untranslated.
  struct Texts {
    const char* message;       // shown when the drag starts
    const char* multiSelect;   // more than one item selected
    const char* unassociated;  // the frame's list is not part of a behaviour
    const char* parametric;    // the frame's position is an expression
  };
  rRobotFrameDragCommand(FrameKind kind, Motion motion, const char* name, const Texts& texts);

private:
  void StartDrag();
  // W and W⁻¹ of the frame's reference node; false without one.
  static bool NodeMatrices(rSimBaseFrame* frame, rMatrix& world, rMatrix& inverse);

  FrameKind kind_;
  Motion motion_;
  Texts texts_;
  rSimRobotFrameSelection* selection_ = nullptr;
  rCommand* utility_ = nullptr;
  rOrientSnapCommand* orientSnap_ = nullptr;
  rSavedNormalAxis direction_;
  rApplicationData* app_ = nullptr;
  // The frame the running drag moves.
  rTSmartPtr<rSimBaseFrame> dragged_;
};

class rToolTranslateCommand : public rRobotFrameDragCommand {
public:
  using rToolTransMemento = FrameMemento;
  rToolTranslateCommand();
  ~rToolTranslateCommand() override;
};

class rToolRotateCommand : public rRobotFrameDragCommand {
public:
  using rToolRotMemento = FrameMemento;
  rToolRotateCommand();
  ~rToolRotateCommand() override;
};

// The base commands keep their odd class names.
class dIzuzTranslateCommand : public rRobotFrameDragCommand {
public:
  using dIzuzTransMemento = FrameMemento;
  dIzuzTranslateCommand();
  ~dIzuzTranslateCommand() override;
};

class dIzuzRotateCommand : public rRobotFrameDragCommand {
public:
  using dIzuzRotMemento = FrameMemento;
  dIzuzRotateCommand();
  ~dIzuzRotateCommand() override;
};
