#include "service/rnavigationcommands.h"

// First forms: the commands exist and end at once; their drags follow.
rOrbitCommand::rOrbitCommand() : rCommand(ViewTool) { AddState(&rOrbitCommand::Start); }
void rOrbitCommand::Start() {}
void rOrbitCommand::Input(rCommandEvent*, rWindowData*) {}

rPanCommand::rPanCommand() : rCommand(ViewTool) { AddState(&rPanCommand::Start); }
void rPanCommand::Start() {}
void rPanCommand::Input(rCommandEvent*, rWindowData*) {}

rZoomCommand::rZoomCommand() : rCommand(ViewTool) { AddState(&rZoomCommand::Start); }
void rZoomCommand::Start() {}
void rZoomCommand::Input(rCommandEvent*, rWindowData*) {}
