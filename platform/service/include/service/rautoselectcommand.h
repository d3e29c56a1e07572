#pragma once
// Picking things of the 3D view into a selection.
//
// rAutoSelectCommand is the base of every pick command ("Select" of a
// selection class). It is interactive (type 2) and waits for view input.
// A click acts on its press (a click run of the default command is handed
// the press, then the release): a left press picks the accepted candidate
// nearest under the pointer. A left press on nothing followed by a drag of
// at least the manager's drag threshold draws a rubber band; the release
// picks every accepted candidate inside it. Each candidate is offered to
// Filter, which may rewrite the pick record and answers whether it counts;
// a click takes the first accepted one. What a pick does to the selection
// is the select type's: the command registered for it ("selClickSelect",
// "selRectSelect") runs nested with the mode of the type (SetSelectType);
// a type whose command is not registered applies its mode directly.
// Without modifiers, and with Shift or Ctrl alone, a press uses type 0,
// Shift+Ctrl type 1; a plain drag type 2, a drag with Shift or Ctrl type 3.
// A type that is not set falls back to type 0 for presses (type 0 unset:
// mode 1) and from 3 to 2 for drags (type 2 unset: no rectangle). Modes: 1
// replaces the selection (Shift or Ctrl add, Shift+Ctrl toggles), 2 adds,
// 4 toggles. A press on nothing with mode 1 and no modifier clears the
// selection. A right press alone or Escape (key 27) ends the command.
//
// Candidates, in this order:
// - pick filter bit 64 (frames): the scene frames of shown frame sets whose
//   origin shows within the application data's pick radius + 3 pixels of
//   the pointer, nearest the pointer first (inside the rectangle for a
//   drag); the record gets element, set (the frame set), frame and point
//   (the frame's world origin), primitive -1;
// - bit 16 (faces): for a click the ray picker's hits under the pointer,
//   nearest first (its mask -1, 32 hits); the
//   record gets element, set, primitive (the polygon's index) and point
//   (the hit in world coordinates). For a rectangle: every shown mesh set
//   whose box shows wholly inside it (primitive -1, point the box centre);
// - bit 4 (lines): line sets whose line passes within the pick radius of the
//   pointer (primitive the line's index, point the nearest point on it), or
//   lies wholly inside the rectangle.
// Pick level: how many ancestors of a hit element are climbed to find the
// group reported in rHitEntry::group (the nearest group found; the element
// itself counts as step 0); null when there is none within the level. The
// level never drops a candidate (every shown set under the display root can
// be picked, grouped or not). Default 16. Display
// elements at OverlayLevel and above are offered too; filters that want
// components refuse them.
//
// rClickSelectCommand ("selClickSelect") and rRectSelectCommand
// ("selRectSelect") are those utility commands: each runs nested (type 3)
// with an argument record rTEventParam2<rAutoSelectCommand*, int mode> and
// applies the picks the calling command holds (GetPicks) to its selection
// (ApplyPicks). The pick command itself draws the rubber band (an overlay
// under the display root) while the drag runs.
#include <vector>

#include "scene/rrayhit.h"
#include "scene/rraypicker.h"
#include "service/rcommand.h"

class r3dWindowData;
class rCommandEvent;
class rSelection;
class rVisualSelection;
class rWindowData;

struct rAutoSelectRubberBand;

class rAutoSelectCommand : public rCommand {
public:
  enum Mode { Replace = 1, Add = 2, Toggle = 4 };
  enum PickFilterBits { PickLines = 4, PickFaces = 16, PickFrames = 64 };

  rAutoSelectCommand();
  ~rAutoSelectCommand() override;

  bool SupportsOverrideActivation() override { return true; }
  bool UndoInvalidate() override { return false; }

  // Select type index (0 .. 3): the command name run for it and its mode.
  void SetSelectType(int index, const char* commandName, int mode);
  const rString& GetSelectTypeCommand(int index) const;
  int GetSelectTypeMode(int index) const;

  // --- virtual operations, in slot order ----------------------------------
  // The selection the picks go into (null: the pool's current class).
  virtual rSelection* GetSelection();
  virtual int GetPickFilter();
  virtual int GetPickLevel();
  // A candidate of the pick: rewrite hit (it starts as a copy of the
  // entry) and answer true to accept it. The default accepts every entry.
  virtual bool Filter(rHitEntry& entry, rHitInfo& hit);
  // Told after an accepted pick was added (true) or removed (false).
  virtual void SelectChange(rHitInfo& hit, bool added);

  // --- picking ------------------------------------------------------------
  // The accepted candidate nearest the window point (false: none). The
  // record is kept as the last pick. Usable without running the command.
  bool StartPick(r3dWindowData* window, int x, int y, rHitInfo& hit);
  // Every accepted candidate inside the window rectangle (corners in any
  // order); answers how many.
  int PickRect(r3dWindowData* window, int x0, int y0, int x1, int y1, std::vector<rHitInfo>& out);
  // The last accepted pick, or null when the last pick found nothing.
  const rHitInfo* GetLastPick() const { return hasLastPick_ ? &lastPick_ : nullptr; }
  // Makes a pick made elsewhere (a node clicked in a tree) the last pick,
  // as if the element had been picked in the view: no set, the primitive
  // given (-1: none). A null element forgets the last pick.
  void SetPick(rDsgElement* element, int primitive = -1);
  // The picks the running gesture made, for the select type command.
  const std::vector<rHitInfo>& GetPicks() const { return picks_; }
  // The modifier state of the running gesture (rCommandEvent state bits).
  int GetPickState() const { return pickState_; }

  // Applies picks to the selection as a select type command does (mode 1,
  // 2 or 4; the modifier state refines mode 1).
  void ApplyPicks(const std::vector<rHitInfo>& picks, int mode, int state);

  void StartState();
  // The input handler StartState installs (a derived command may take
  // some input itself first).
  virtual void ProcessInput(rCommandEvent* event, rWindowData* window);
  void Close() override;

private:
  // The candidates under the window point (rect false) or inside the
  // rectangle, in the order they are offered to Filter.
  void CollectCandidates(r3dWindowData* window, int x0, int y0, int x1, int y1, bool rect,
                         std::vector<rHitEntry>& out);
  void HideRubberBand();

  struct SelectType {
    rString command;
    int mode = 0;
  };
  void RunSelectType(int index);

  SelectType types_[4];
  rHitInfo lastPick_;
  bool hasLastPick_ = false;
  std::vector<rHitInfo> picks_;
  int pickState_ = 0;
  bool pressed_ = false;
  bool dragging_ = false;
  int pressX_ = 0;
  int pressY_ = 0;
  rAutoSelectRubberBand* rubberBand_ = nullptr;
};

class rClickSelectCommand : public rCommand {
public:
  rClickSelectCommand();
  ~rClickSelectCommand() override;
  void Start();
};

class rRectSelectCommand : public rCommand {
public:
  rRectSelectCommand();
  ~rRectSelectCommand() override;
  void Start();
};
