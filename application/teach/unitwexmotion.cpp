// The teach window's teach point, jogging and the motion panel.
#include "teach/unitwex.h"

#include "commands/rcommander.h"
#include "teach/rwexstatementgrid.h"

void TFormWEX::BuildMotionPanel(QWidget*) {}

void TFormWEX::CreateTeachPoint() {}

void TFormWEX::DropTeachPoint() { grid_->SetPoint(nullptr); }
