#pragma once
// rTcpTranslateCommand ("TranslateTCP", registered as "wexTcpTranslate"):
// moves a robot's tool centre point with the "simTranslate" handle; see
// rtcpjogcommand.h. Each step (bits 4, 8 or 16) takes the utility's position
// in base coordinates as the new target, orientation kept.
#include "simulation/commands/rtcpjogcommand.h"

class rTranslateCommand;

class rTcpTranslateCommand : public rTcpJogCommand {
public:
  rTcpTranslateCommand();
  ~rTcpTranslateCommand() override;

  void translate_state();
  void Notify(rCommand* command, rCommand::NotificationType type) override;

  // The last accepted target (tool in base coordinates).
  const rMatrix& GetLastTarget() const { return lastTarget_; }

protected:
  void ResolveUtilities() override;
  void SetDragState() override;

private:
  rTranslateCommand* Translate() const;
  rMatrix lastTarget_;
};
