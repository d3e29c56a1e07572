#pragma once
// The snap filter window: a small floating tool window with four toggle
// buttons that decide which kinds of target the object snap may snap to
// (points, faces, face centres, coordinate systems). The flags live in the
// application data of the command manager's selection pool, so they survive
// hiding and showing; the buttons are read back from them at every show.
// Five further buttons (edges, edge midpoints, lines, curves, object
// origins) exist disabled and hidden.
//
// Created by name ("FormSnapFilters") with the main window as owner (else the
// application's main window). A missing main window or application data is an
// internal fault; the window then changes no flag.
#include <QWidget>

class QToolBar;
class QToolButton;
class TFormMain;
class rApplicationData;

class TFormSnapFilters : public QWidget {
  Q_OBJECT
public:
  explicit TFormSnapFilters(QWidget* owner = nullptr);
  ~TFormSnapFilters() override;

  rApplicationData* GetApplicationData() const { return appData_; }
  // ToolButton1 .. ToolButton9.
  QToolButton* Button(int number) const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormShow();
  void ButtonClick(int number);

  TFormMain* mainWindow_ = nullptr;
  rApplicationData* appData_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QToolButton* buttons_[9] = {};
};
