#pragma once
// rSnapFeedback: the marker of the 3D view that shows where a running
// object-snap would snap to. It draws, over the finished picture of each
// paint and with exclusive-or colours, a square of 20 pixels half-diagonal in
// the plane of a face with a 30-pixel normal (white, red when the target is
// marked), a 40-pixel cross in the screen plane at a vertex or on a line, or
// the axes of a frame in its set's style. Nothing is drawn while no snap runs
// or while the target's primitive is no longer found in its set.
//
// A snap run starts (Reset), reports targets (Update) and ends (End, which
// takes the marker off the view). There is no drawing into the visible
// buffer: a target change asks for a repaint (the repaint callback) only
// when the marker on the view would change, and the next paint calls Draw.
// GUI thread only.
#include <functional>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "rt/rtsmartptr.h"

class rDsgElement;
class rGeoSet;
class rOpenGLTraverser;

// What the object-snap command reports about its target: the primitive (a
// polygon or point of a polygon mesh, a line of a line set, a frame of a
// frame set; only compared, never read unless it is still found in its set),
// the set holding it, the display element it belongs to, the snap point in
// world coordinates, the direction reported with it (the face normal), and
// whether the target is marked.
struct rSnapTargetReport {
  const void* primitive = nullptr;
  rGeoSet* set = nullptr;
  rDsgElement* element = nullptr;
  rVector point;
  bool hasDirection = false;
  rVector direction;
  bool mark = false;
};

class rSnapFeedback {
public:
  // repaint is called whenever the marker on the view has to change.
  explicit rSnapFeedback(std::function<void()> repaint) : repaint_(std::move(repaint)) {}

  // Forgets any target (and makes sure the focus material exists).
  void Reset();
  // Takes a new target; a repaint is asked for when the marker would move
  // (another primitive, the same one at another point, none any more).
  void Update(const rSnapTargetReport& report);
  // Forgets the target; a repaint is asked for when a marker was shown.
  void End();
  // A start (Reset) or an end (End) of a snap run.
  void Activate(bool on) { on ? Reset() : End(); }
  // Draws the marker of the current target through the traverser's overlay
  // (does nothing without a target or a traverser). Called by the paint.
  void Draw(rOpenGLTraverser* traverser);

  // The target whose marker is on the view (primitive null: none), and how
  // many target changes asked for a redraw.
  const void* GetShownPrimitive() const { return shown_.primitive; }
  const rVector& GetShownPoint() const { return shown_.point; }
  int GetRedraws() const { return redraws_; }

private:
  // One snap target as the feedback keeps it: the element's world matrix
  // (projective row reset) stands for the element. The set is held through
  // a smart pointer, so a set that dies clears itself from the record.
  struct Record {
    const void* primitive = nullptr;
    rTSmartPtr<rGeoSet> set;
    const rDsgElement* element = nullptr;
    rMatrix matrix;
    rVector point;
    rVector direction{0.0, 0.0, 1.0};
    bool mark = false;
    void Clear();
  };
  void Redraw();
  bool DrawTarget(rOpenGLTraverser& traverser, Record& record);

  std::function<void()> repaint_;
  Record new_;
  Record shown_;
  int redraws_ = 0;
};
