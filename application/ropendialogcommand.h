#pragma once
// "dlgFileOpen": asks the user for a file to open through the main window's
// open dialog. Arguments: rUri& file, bool& accepted, const rString& filter.
#include "foundation/ruri.h"
#include "rt/rtcommand.h"

class QFileDialog;

class rOpenDialogCommand : public rTCommand3<rUri&, bool&, const rString&> {
public:
  rOpenDialogCommand();
  void SetDialog(QFileDialog* dialog) { dialog_ = dialog; }
  QFileDialog* GetDialog() const { return dialog_; }

private:
  void Run();
  QFileDialog* dialog_ = nullptr;  // not owned
};
