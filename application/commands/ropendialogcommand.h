#pragma once
// "dlgFileOpen": asks the user for a file to open through the main window's
// open dialog. Arguments: rUri& file, bool& accepted, const rString& filter,
// and optionally the dialog's title as a fourth argument (const rString&;
// "Open" without one).
#include "foundation/ruri.h"
#include "rt/rtcommand.h"

class QFileDialog;

class rOpenDialogCommand : public rTCommand3<rUri&, bool&, const rString&> {
public:
  // The record with the dialog's title.
  using TitledParam = rTEventParam4<rUri&, bool&, const rString&, const rString&>;

  rOpenDialogCommand();
  void SetDialog(QFileDialog* dialog) { dialog_ = dialog; }
  QFileDialog* GetDialog() const { return dialog_; }

private:
  void Run();
  void Ask(rUri& file, bool& accepted, const rString& filter, const rString& title);
  QFileDialog* dialog_ = nullptr;  // not owned
};
