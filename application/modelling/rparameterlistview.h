#pragma once
// The parameter frame's list ("VarList" of TFrameVariable) and the pictures
// of its rows and buttons.
//
// The list shows a parameter per row, its name and its type, on the
// window's colour; it is disabled until the frame has a component. Its
// drags stay inside it and become row moves (TFrameVariable::VarListDragDrop),
// and the Delete key deletes the selected row (VarListKeyDown). A slow second
// click on the selected row renames it in place once the double-click time
// has passed without a second press, so a double click (which opens the
// parameter dialog) starts no rename behind the dialog.
#include <QColor>
#include <QImage>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeWidget>

class TFrameVariable;

class rParameterListView : public QTreeWidget {
 public:
  rParameterListView(TFrameVariable* frame, QWidget* parent);

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool Acceptable(QDropEvent* e) const;

  TFrameVariable* frame_;
  QTimer rename_;
  QPersistentModelIndex renameIndex_;
};

// A drawn picture for a list: a rounded square in the colour with a letter.
QImage rParameterPicture(QColor colour, const char* letter);
