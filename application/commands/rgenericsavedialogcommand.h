#pragma once
// "dlgGenericFileSave": asks for a file of any type to save. Arguments:
// rUri& file, bool& accepted, rString& filter (answers the entry the user
// chose), const rString& title.
#include "foundation/ruri.h"
#include "rt/rtcommand.h"

class QFileDialog;

class rGenericSaveDialogCommand : public rTCommand4<rUri&, bool&, rString&, const rString&> {
public:
  rGenericSaveDialogCommand();
  void SetDialog(QFileDialog* dialog) { dialog_ = dialog; }
  QFileDialog* GetDialog() const { return dialog_; }

  // Entry k (from 1) of a filter "Desc|pattern|Desc|pattern"; the last entry
  // when k is past the end.
  static rString FilterEntry(const rString& filter, int k);

private:
  void Run();
  QFileDialog* dialog_ = nullptr;  // not owned
};
