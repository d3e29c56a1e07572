#include "service/rautoselectcommand.h"

rAutoSelectCommand::rAutoSelectCommand() : rCommand(Interactive) {
  SetName("selAutoSelect");
  AddState(&rAutoSelectCommand::StartState);
}
rAutoSelectCommand::~rAutoSelectCommand() = default;

void rAutoSelectCommand::SetSelectType(int index, const char* commandName, int mode) {
  if (index < 0 || index > 3) return;
  types_[index].command = rString(commandName ? commandName : "");
  types_[index].mode = mode;
}
const rString& rAutoSelectCommand::GetSelectTypeCommand(int index) const {
  static const rString empty;
  return index >= 0 && index < 4 ? types_[index].command : empty;
}
int rAutoSelectCommand::GetSelectTypeMode(int index) const { return index >= 0 && index < 4 ? types_[index].mode : 0; }

rSelection* rAutoSelectCommand::GetSelection() { return nullptr; }
int rAutoSelectCommand::GetPickFilter() { return PickFaces; }
int rAutoSelectCommand::GetPickLevel() { return 0; }
bool rAutoSelectCommand::Filter(rHitEntry&, rHitInfo&) { return true; }
void rAutoSelectCommand::SelectChange(rHitInfo&, bool) {}

bool rAutoSelectCommand::StartPick(r3dWindowData*, int, int, rHitInfo& hit) {
  hit.Clear();
  hasLastPick_ = false;
  return false;
}
int rAutoSelectCommand::PickRect(r3dWindowData*, int, int, int, int, std::vector<rHitInfo>& out) {
  out.clear();
  return 0;
}
void rAutoSelectCommand::ApplyPicks(const std::vector<rHitInfo>&, int, int) {}
void rAutoSelectCommand::StartState() {}
void rAutoSelectCommand::ProcessInput(rCommandEvent*, rWindowData*) {}
void rAutoSelectCommand::RunSelectType(int) {}

rClickSelectCommand::rClickSelectCommand() : rCommand(SubStep) {
  SetName("selClickSelect");
  AddState(&rClickSelectCommand::Start);
}
rClickSelectCommand::~rClickSelectCommand() = default;
void rClickSelectCommand::Start() {}

rRectSelectCommand::rRectSelectCommand() : rCommand(SubStep) {
  SetName("selRectSelect");
  AddState(&rRectSelectCommand::Start);
}
rRectSelectCommand::~rRectSelectCommand() = default;
void rRectSelectCommand::Start() {}
