#pragma once
// The selections of robot frames: rSimToolSelection ("SimToolSelection")
// holds the one robot tool frame the user picked, rSimBaseSelection
// ("SimBaseSelection") the one base frame. The simulation context registers
// one of each with the selection pool and gives them their entries; the
// pick commands (rtoolselectcommand.h) and the robot programming window
// fill them, the frame drag commands (rrobotframedragcommands.h) act on
// their current frame.
//
// An item is a pick record of the frame's scene frame: its element the
// frame's display element, its set the frame's frame set, its frame the
// scene frame, whose user data is the rSimBaseFrame. Scene frames of other
// kinds carry user data of other types (position markers their statement,
// the robot's world frame its controller), so a scene frame is taken for a
// robot frame only when it is drawn on the layer of the selection's kind
// ("WexTools" or "WexBases") from a robot frame's own display element (a
// group at BehaviourLevel): the robot's world frame, drawn on "WexBases"
// too, hangs in its node's geometry instead. A selection holds at most
// one item; picking another frame replaces it. When the frame dies, its
// element dies with it, the item leaves (rHitInfoSelection) and the current
// frame reads as none.
//
// While active, the selected frame carries the frame flag 2 (highlight); the
// frame under the pointer carries flag 4 (indication).
#include "rt/rtsmartptr.h"
#include "service/rvisualselection.h"

class rFrame;
class rSimBaseFrame;

// What the tool and the base selection share; only the class id and the
// frame layer differ.
class rSimRobotFrameSelection : public rFramePickSelection {
public:
  rSimRobotFrameSelection(const char* classId, const char* layer, const char* alias = nullptr);
  ~rSimRobotFrameSelection() override;

  bool CanMultiSelect() const override { return false; }
  // The current frame's name; the index is not looked at (one item at most).
  rString GetItemName(int index) const override;
  // Only a scene frame of a robot frame of this selection's kind.
  bool TestItemAdd(rHitInfo* hit) override;
  void ItemAdded(rHitInfo* hit) override;
  void ItemRemoved(rHitInfo* hit) override;

  // The robot frame a pick record stands for when its scene frame is drawn
  // on layer; null otherwise.
  static rSimBaseFrame* FrameOf(const rHitInfo& hit, const char* layer);
  // "WexTools" or "WexBases".
  const char* GetFrameLayer() const { return layer_; }

  // The selected frame, or null (nothing selected, or the frame died).
  rSimBaseFrame* GetCurrentFrame() const;
  // Makes frame the only item (its pick record built from the frame); null,
  // or a frame of the other kind, leaves the selection empty.
  void SetCurrentFrame(rSimBaseFrame* frame);

private:
  const char* layer_;
  rTSmartPtr<rSimBaseFrame> current_;
};

class rSimToolSelection : public rSimRobotFrameSelection {
public:
  static const char* const ClassID;  // "SimToolSelection"
  rSimToolSelection();
  explicit rSimToolSelection(const rString& alias);
  ~rSimToolSelection() override;
  const char* GetClass() const override { return ClassID; }

  rSimBaseFrame* GetCurrentTool() const { return GetCurrentFrame(); }
  void SetCurrentTool(rSimBaseFrame* frame) { SetCurrentFrame(frame); }
};

class rSimBaseSelection : public rSimRobotFrameSelection {
public:
  static const char* const ClassID;  // "SimBaseSelection"
  rSimBaseSelection();
  explicit rSimBaseSelection(const rString& alias);
  ~rSimBaseSelection() override;
  const char* GetClass() const override { return ClassID; }

  rSimBaseFrame* GetCurrentBase() const { return GetCurrentFrame(); }
  void SetCurrentBase(rSimBaseFrame* frame) { SetCurrentFrame(frame); }
};
