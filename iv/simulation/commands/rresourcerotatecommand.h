#pragma once
// rResourceRotateCommand ("simResourceRotate", command name
// "RotateComponent"): turns the selected components with the rotate utility
// ("simRotate"); while it runs the orient snap ("simOrientSnap") makes a
// component's Z axis follow a face normal (normal axis direction 4).
//
// The utility's handle starts on the last selected component. Every change
// the utility reports (bits 8 or 16) is one world-space motion M = A·W⁻¹
// (A the utility's frame, W the last component's world matrix before the
// change), applied rigidly to every selected component that has no
// selected ancestor; the last component takes A itself, or moves with its
// selected ancestor. Nothing moves twice. Each drag and each typed value
// is one undo step. With nothing selected the command fails ("No items
// selected").
#include "service/rdragsupport.h"
#include "simulation/commands/rresourcedragcommand.h"

class rOrientSnapCommand;
class rRotateCommand;

class rResourceRotateCommand : public rResourceDragCommand {
public:
  class rResRotMemento : public rSimNodeListMemento {};

  rResourceRotateCommand();
  ~rResourceRotateCommand() override;

  void Open() override;
  void Close() override;

  void init_state();
  void select_state();
  void rotate_state();
  void Notify(rCommand* command, rCommand::NotificationType type);

protected:
  rSimNodeListMemento* NewMemento() const override { return new rResRotMemento; }

private:
  rRotateCommand* rotate_ = nullptr;
  rOrientSnapCommand* orientSnap_ = nullptr;
  rSavedNormalAxis direction_;
};
