#pragma once
// The splash window: the frameless start-up picture (498 x 346, centred on
// the screen) with the product's name and the progress text of the start-up
// while the main window builds its tool windows.
//
// ImageSplash fills the window (its picture comes from the skin); the
// product name (LabelProduct) shows only for products of the family "ZEMO" —
// other families carry their name in the skin's picture — and follows the
// current product when it changes; the progress text (LabelMemo) is drawn
// in the start-up colour 4 ("Color4" of the product section).
#include <QPointer>
#include <QWidget>

#include "foundation/rstring.h"

class QLabel;
class TFormMain;
struct rProductInfo;

class TFormSplash : public QWidget {
  Q_OBJECT
public:
  // The main window is the owner when that is one, else the application's
  // main window; without one the splash shows no product name.
  explicit TFormSplash(QWidget* owner = nullptr);
  ~TFormSplash() override;

  // Shows the text at once (repainted before the call returns), as the
  // start-up does not return to the event loop between its steps.
  void SetProgressText(const rString& text);
  QString GetProgressText() const;
  TFormMain* GetMainForm() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormActivate();
  void ShowProduct();

  QPointer<TFormMain> mainForm_;
  QLabel* image_;
  QLabel* product_;
  QLabel* memo_;
};

// The product's name as the user sees it: ProductName, or InternalName for
// a product described without one.
rString ShownProductName(const rProductInfo& product);

// The main window of the program: owner when it is one, else the first
// top-level TFormMain; null when there is none.
TFormMain* FindMainForm(QWidget* owner);
