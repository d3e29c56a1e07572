#pragma once
// The image export ("FormSaveBitmap"): the small dialog that asks for the
// size of a picture of the 3D world, and the command "simGenericSaveBitmap"
// that the dialog registers on the main window's command manager when it is
// made. The command asks for the size, then for the file in the generic save
// dialog ("dlgGenericFileSave", starting at the layout's file, or, for a
// world never saved, in the folder of "Moxel.MyBitmaps" when it is set),
// and hands address, writer and size to "simSaveBitmap", which draws and
// writes the picture.
//
// A size is the leading whole number of its field, from 1 to 16000 ("800px"
// reads as 800): a text without one ("ab", "") is refused as not numerical,
// one outside the range with the range message; the dialog stays open until
// both pass or the user cancels. The fields keep what was typed between
// exports. GUI thread only.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "service/rcommand.h"

class QLineEdit;
class rCommander;
class TFormSaveBitmap;
class TFormMain;

class rGenericSaveBitmapCommand : public rCommand {
public:
  explicit rGenericSaveBitmapCommand(TFormSaveBitmap* form);
  void StartState();

private:
  QPointer<TFormSaveBitmap> form_;
};

class TFormSaveBitmap : public QDialog {
  Q_OBJECT
public:
  static constexpr long MaxSize = 16000;

  explicit TFormSaveBitmap(QWidget* owner = nullptr);
  ~TFormSaveBitmap() override;

  // Shows the dialog modally and answers its result; tests replace it.
  std::function<int(TFormSaveBitmap& form)> ShowModal;

  // Closes with OK when both sizes pass, else says why and stays open.
  void btnOKClick();
  // A size field's text as a number of pixels: its leading whole number
  // ("800px" is 800); false when the text does not start with one.
  static bool ReadSize(const QString& text, long& pixels);
  long SizeX() const;
  long SizeY() const;
  QLineEdit* EditX() const { return edtX_; }
  QLineEdit* EditY() const { return edtY_; }
  rGenericSaveBitmapCommand* GetCommand() const { return command_.get(); }

private:
  QPointer<TFormMain> mainForm_;
  QPointer<rCommander> commander_;
  QLineEdit* edtX_ = nullptr;
  QLineEdit* edtY_ = nullptr;
  std::unique_ptr<rGenericSaveBitmapCommand> command_;
};
