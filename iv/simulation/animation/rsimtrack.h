#pragma once
// Keyframe tracks: behaviours that animate their component by simulation
// time. Each track inherits its keys from the scene library's interpolator,
// binds the interpolator's output to its component and evaluates it when a
// run opens and on every update; tracks hold no run state of their own and
// schedule nothing.
//
//   rSimTrack            a plain track without keys (switched on);
//   rSimPositionTrack    moves the component along keyed poses: the output
//                        is the component's local matrix;
//   rSimVisibilityTrack  shows and hides the component at keyed times.
//
// Both keyed tracks write their keys after the base keys:
//
//   Keyframes
//   {
//   <time> <x> <y> <z> <W> <P> <R>      position track (each value + " ")
//   <time> <1|0>                        visibility track
//   }
//
// A position key stores its rotation as W, P, R angles (rMatrix::GetWPR) and
// is read back as identity placed at (x, y, z) and turned by W, P, R; the
// angles are written as GetWPR gives them. Keys
// read are added to those present. Every key is made with interpolation type
// 1 (the scene library's step: a pose holds until the next key).
#include "scene/rboolinterpolator.h"
#include "scene/rpositioninterpolator.h"
#include "simulation/functionality/rfunctionality.h"

class rSimTrack : public rFunctionality {
public:
  rSimTrack();
  rSimTrack(const rSimTrack& o);
  ~rSimTrack() override;

  const char* GetTypeName() const override { return "rSimTrack"; }
  rFunctionality* Clone() override { return new rSimTrack(*this); }
};

class rSimPositionTrack : public rFunctionality, public rPositionInterpolator {
public:
  rSimPositionTrack();
  // The base behaviour and every key of o, in order.
  rSimPositionTrack(const rSimPositionTrack& o);
  ~rSimPositionTrack() override;

  const char* GetTypeName() const override { return "rSimPositionTrack"; }
  // Binds the output to the component's local matrix (assertion without a
  // component).
  void Associate() override;
  void UnAssociate() override;
  void Open(rSimEngine* engine) override;
  void Turn(bool on) override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rSimPositionTrack(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

private:
  // Marks the component's transforms changed and writes the pose at time.
  void GotoTime(double time);
};

class rSimVisibilityTrack : public rFunctionality, public rBoolInterpolator {
public:
  rSimVisibilityTrack();
  // The base behaviour and every key of o, in order.
  rSimVisibilityTrack(const rSimVisibilityTrack& o);
  ~rSimVisibilityTrack() override;

  const char* GetTypeName() const override { return "rSimVisibilityTrack"; }
  void Associate() override;
  void UnAssociate() override;
  void Open(rSimEngine* engine) override;
  void Turn(bool on) override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rSimVisibilityTrack(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  bool IsVisible() const { return visible_; }

private:
  // Shows or hides the component by the keys' value at time. A track
  // without keys leaves the component as it is.
  void GotoTime(double time);

  bool visible_ = true;
};
