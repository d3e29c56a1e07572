#pragma once
// The application-wide settings that commands read: a selection class
// without items, found in the pool by rApplicationData::ClassID.
#include "foundation/rmatrix.h"
#include "service/rselection.h"

class rDsgGraph;
class rWindowData;

class rApplicationData : public rSelection {
public:
  static const char* const ClassID;  // "ApplicationData"

  // Reference coordinate system of the move commands.
  enum RefCoordSystem { World = 0, Local = 1 };
  // Snap filters of the snap commands.
  enum SnapFlag { SnapPoints = 0, SnapFaces = 1, SnapFaceCenters = 2, SnapFrames = 3, SnapFlagCount = 4 };

  rApplicationData();
  ~rApplicationData() override;
  const char* GetClass() const override { return ClassID; }
  bool CanMultiSelect() const override { return false; }

  int GetRefCoordSystem() const { return refCoordSystem_; }
  void SetRefCoordSystem(int system) { refCoordSystem_ = system; }
  // A mode byte of the move commands, next to the reference system.
  unsigned char GetMode() const { return mode_; }
  void SetMode(unsigned char mode) { mode_ = mode; }

  // The frame a move command drags, and the frame it is relative to.
  rMatrix& GetObjectMatrix() { return objectMatrix_; }
  void SetObjectMatrix(const rMatrix& m) { objectMatrix_ = m; }
  rMatrix& GetParentMatrix() { return parentMatrix_; }
  void SetParentMatrix(const rMatrix& m) { parentMatrix_ = m; }

  // Grids: translation step in millimetres, rotation step in degrees.
  bool GetTranslationSnap() const { return translationSnap_; }
  void SetTranslationSnap(bool on) { translationSnap_ = on; }
  double GetTranslationStep() const { return translationStep_; }
  void SetTranslationStep(double step) { translationStep_ = step; }
  bool GetRotationSnap() const { return rotationSnap_; }
  void SetRotationSnap(bool on) { rotationSnap_ = on; }
  double GetRotationStep() const { return rotationStep_; }
  void SetRotationStep(double step) { rotationStep_ = step; }

  bool GetCollisionDetection() const { return collision_; }
  void SetCollisionDetection(bool on) { collision_ = on; }

  bool GetSnapFlag(int which) const;
  void SetSnapFlag(int which, bool on);

  // Radius in pixels around the pointer that picking accepts.
  int GetPickRadius() const { return pickRadius_; }
  void SetPickRadius(int radius) { pickRadius_ = radius; }

  // The display graph the views draw and commands pick in (not owned).
  rDsgGraph* GetDisplayRoot() const { return displayRoot_; }
  void SetDisplayRoot(rDsgGraph* root) { displayRoot_ = root; }

  // The window data of the view that has the focus (not owned).
  rWindowData* GetActiveWindowData() const { return activeWindow_; }
  void SetActiveWindowData(rWindowData* wd) { activeWindow_ = wd; }

private:
  int refCoordSystem_ = World;
  unsigned char mode_ = 0;
  rMatrix objectMatrix_;
  rMatrix parentMatrix_;
  bool translationSnap_ = false;
  double translationStep_ = 10.0;
  bool rotationSnap_ = false;
  double rotationStep_ = 15.0;
  bool collision_ = false;
  bool snapFlags_[SnapFlagCount] = {true, true, true, true};
  int pickRadius_ = 4;
  rDsgGraph* displayRoot_ = nullptr;
  rWindowData* activeWindow_ = nullptr;
};
