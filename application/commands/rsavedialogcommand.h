#pragma once
// "dlgFileSave": asks for a layout file to save through the main window's
// save dialog. Arguments: rUri& file, bool& accepted.
#include "foundation/ruri.h"
#include "rt/rtcommand.h"

class QFileDialog;

class rSaveDialogCommand : public rTCommand2<rUri&, bool&> {
public:
  rSaveDialogCommand();
  void SetDialog(QFileDialog* dialog) { dialog_ = dialog; }
  QFileDialog* GetDialog() const { return dialog_; }

private:
  void Run();
  QFileDialog* dialog_ = nullptr;  // not owned
};
