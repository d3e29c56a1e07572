#pragma once
// rTcpRotateCommand ("RotateTCP", registered as "wexTcpRotate"): turns a
// robot's tool centre point with the "simRotate" handle; see
// rtcpjogcommand.h. Each step (bits 8 or 16) takes the utility's frame as
// the new TCP pose in the world; bit 4 alone only constrains the chain's
// configuration. The orient-snap command's normal axis is 5 from Open to
// Close.
#include "simulation/commands/rtcpjogcommand.h"

class rOrientSnapCommand;
class rRotateCommand;

class rTcpRotateCommand : public rTcpJogCommand {
public:
  rTcpRotateCommand();
  ~rTcpRotateCommand() override;

  void Open() override;
  void Close() override;
  void rotate_state();
  void Notify(rCommand* command, rCommand::NotificationType type) override;

  // The last accepted TCP pose in world coordinates.
  const rMatrix& GetLastPose() const { return lastPose_; }

protected:
  void ResolveUtilities() override;
  void SetDragState() override;

private:
  rRotateCommand* Rotate() const;
  rMatrix lastPose_;
  rOrientSnapCommand* orientSnap_ = nullptr;
  rSavedNormalAxis direction_;
};
