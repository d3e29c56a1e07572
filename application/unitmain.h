#pragma once
// The main window: owner of everything that lives as long as the program
// (the command manager component, the start-up parameters, the tool windows,
// the shell's commands) and the services other windows use (commands fired
// by name, render requests, deferred callbacks, splash progress, product and
// menu listeners).
#include <QMainWindow>
#include <memory>

#include "foundation/rstring.h"

class QWidget;
class rCommander;
class rParameterInfo;

class TFormMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TFormMain(QWidget* owner = nullptr);
  ~TFormMain() override;

  rCommander* GetCommandManager() const;
  rParameterInfo* GetParameters() const;
  // The dock site of the message panel at the bottom of the 3D view.
  QWidget* GetPanelMessages() const;

  // Creates the named tool window (owned by this window) with skin, captions
  // and hidden elements applied; null when the name is not a tool window.
  QWidget* OpenToolForm(const rString& name);
  void ShowSplashProgress(const rString& text);
  // Gives the input focus back to the 3D view and lets the running
  // interactive command go on.
  void RunDeferredCallback();
  void RequestRender(bool skipWhileAnimating);
  void RequestDirectRender(bool skipWhileAnimating);
};
