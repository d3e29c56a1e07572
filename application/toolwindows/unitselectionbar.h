#pragma once
// The selection bar: a strip docked into the main window's PanelSelectionBar
// that holds the selection tool bar (rSelectionToolBar1), bound to the main
// window's commander, so the user sets which kinds of thing are in focus for
// picking. The bar brings itself up to date from the selection controller.
//
// Created by name ("FormSelectionBar") with the main window as owner (else
// the application's main window is used; having none is an internal fault).
#include <QWidget>

#include "commandwidgets/rcommandtoolbutton.h"

class TFormMain;
class rSelectionToolBar;

class TFormSelectionBar : public QWidget {
  Q_OBJECT
public:
  explicit TFormSelectionBar(QWidget* owner = nullptr);
  ~TFormSelectionBar() override;

  rSelectionToolBar* GetToolBar() const { return toolBar_; }
  TFormMain* GetMainWindow() const { return mainWindow_; }

  // The image map of the bar: selection class name = image index.
  static QStringList DefaultSelNames();
  // The bar's artwork, by image index: normal, hot (highlighted) and
  // disabled.
  enum class ImageKind { Normal, Hot, Disabled };
  static rImageList SelectionImages(ImageKind kind);

private:
  TFormMain* mainWindow_ = nullptr;
  rSelectionToolBar* toolBar_ = nullptr;
};
