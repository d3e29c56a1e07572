#include "service/rdragcommands.h"

#include "service/rapplicationdata.h"

struct rDragUtilityCommand::Handles {};

rDragUtilityCommand::rDragUtilityCommand() : rCommand(Interactive) {}
rDragUtilityCommand::~rDragUtilityCommand() { HideHandles(); }
void rDragUtilityCommand::SetHandleVisibility(bool visible) { handlesVisible_ = visible; }
void rDragUtilityCommand::StopCommand() {}
int rDragUtilityCommand::PickHandle(r3dWindowData*, int, int) { return -1; }
rDsgElement* rDragUtilityCommand::GetHandleElement() const { return nullptr; }
rApplicationData* rDragUtilityCommand::AppData() {
  return static_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
}
void rDragUtilityCommand::ShowHandles() {}
void rDragUtilityCommand::UpdateHandles() {}
void rDragUtilityCommand::HideHandles() {
  delete handles_;
  handles_ = nullptr;
}
rMatrix rDragUtilityCommand::HandleFrame() { return rMatrix(); }
void rDragUtilityCommand::Open() {}
void rDragUtilityCommand::Close() {}
void rDragUtilityCommand::StartState() {}
void rDragUtilityCommand::Input(rCommandEvent*, rWindowData*) {}

rTranslateCommand::rTranslateCommand() {
  SetName("simTranslate");
  AddState(&rTranslateCommand::StartState);
}
rTranslateCommand::~rTranslateCommand() = default;
rVector rTranslateCommand::GetWorldPosition() { return rVector(0.0); }
rVector rTranslateCommand::GetRelativePosition() { return rVector(0.0); }
void rTranslateCommand::UpdateWorldPosition(const rVector&) {}
bool rTranslateCommand::BeginDrag(r3dWindowData*, int, int, int) { return false; }
bool rTranslateCommand::DragTo(r3dWindowData*, int, int) { return false; }

rRotateCommand::rRotateCommand() {
  SetName("simRotate");
  AddState(&rRotateCommand::StartState);
}
rRotateCommand::~rRotateCommand() = default;
rMatrix rRotateCommand::GetAbsolutePosition() { return rMatrix(); }
void rRotateCommand::UpdateAbsoluteRotation(const rMatrix&) {}
bool rRotateCommand::BeginDrag(r3dWindowData*, int, int, int) { return false; }
bool rRotateCommand::DragTo(r3dWindowData*, int, int) { return false; }

rOsnapCommand::rOsnapCommand() : rCommand(Interactive) {
  SetName("simOsnap");
  AddState(&rOsnapCommand::StartState);
}
rOsnapCommand::~rOsnapCommand() = default;
rOsnapTarget rOsnapCommand::FindTarget(r3dWindowData*, int, int) { return rOsnapTarget(); }
void rOsnapCommand::Open() {}
void rOsnapCommand::Close() {}
void rOsnapCommand::StartState() {}
void rOsnapCommand::Input(rCommandEvent*, rWindowData*) {}
void rOsnapCommand::Enter() {}

rOrientSnapCommand::rOrientSnapCommand() : rCommand(Interactive) {
  SetName("simOrientSnap");
  AddState(&rOrientSnapCommand::StartState);
}
rOrientSnapCommand::~rOrientSnapCommand() = default;
rMatrix rOrientSnapCommand::Orient(const rMatrix& m, const rVector&) const { return m; }
void rOrientSnapCommand::StartState() {}
void rOrientSnapCommand::SnapDone() {}

rPositionSnapCommand::rPositionSnapCommand() : rCommand(Interactive) {
  SetName("simPositionSnap");
  AddState(&rPositionSnapCommand::StartState);
}
rPositionSnapCommand::~rPositionSnapCommand() = default;
void rPositionSnapCommand::StartState() {}
void rPositionSnapCommand::SnapDone() {}

rVectorCommand::rVectorCommand() : rCommand(Interactive) {
  SetName("simVector");
  AddState(&rVectorCommand::FirstState);
}
rVectorCommand::~rVectorCommand() = default;
void rVectorCommand::FirstState() {}
void rVectorCommand::FirstDone() {}
void rVectorCommand::SecondDone() {}

rMeasureCommand::rMeasureCommand() : rCommand(Interactive) {
  SetName("simMeasure");
  AddState(&rMeasureCommand::FirstState);
}
rMeasureCommand::~rMeasureCommand() = default;
void rMeasureCommand::FirstState() {}
void rMeasureCommand::FirstDone() {}
void rMeasureCommand::SecondDone() {}

rTranslateHandle::rTranslateHandle() : rCommand(Interactive) {
  SetName("simTranslateHandle");
  AddState(&rTranslateHandle::StartState);
}
rTranslateHandle::~rTranslateHandle() = default;
void rTranslateHandle::StartState() {}
void rTranslateHandle::Input(rCommandEvent*, rWindowData*) {}

rRotateHandle::rRotateHandle() : rCommand(Interactive) {
  SetName("simRotateHandle");
  AddState(&rRotateHandle::StartState);
}
rRotateHandle::~rRotateHandle() = default;
void rRotateHandle::StartState() {}
void rRotateHandle::Input(rCommandEvent*, rWindowData*) {}
