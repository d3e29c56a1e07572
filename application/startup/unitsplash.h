#pragma once
// The splash window: a frameless window that shows the start-up progress
// text while the main window builds its tool windows.
#include <QWidget>

class QLabel;
class rString;

class TFormSplash : public QWidget {
  Q_OBJECT
public:
  explicit TFormSplash(QWidget* owner = nullptr);
  ~TFormSplash() override;

  // Shows the text at once (repainted before the call returns).
  void SetProgressText(const rString& text);
  QString GetProgressText() const;

private:
  QLabel* progress_;
};
