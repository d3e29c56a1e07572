#include "editors/rclosebar.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>
#include <QWidget>

#include "local/rxlt.h"

namespace {

// Takes the Enter that a field left to its dialog. A dialog presses its
// default button on it, and every push button in a dialog may become the
// default (the first one in the focus chain when the dialog is shown): a
// property panel's "..." buttons as much as Close.
class rCloseBarEnterKeeper : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

QWidget* AddCloseBar(QDialog& dialog, QBoxLayout& column) {
  auto* bottom = new QWidget(&dialog);
  bottom->setObjectName("PanelBottom");
  bottom->setFixedHeight(30);
  auto* close = new QPushButton(QString::fromUtf8(rxlt("Close")), bottom);
  close->setObjectName("ButtonClose");
  close->move(4, 4);
  close->setAutoDefault(false);
  close->setDefault(false);
  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.installEventFilter(new rCloseBarEnterKeeper(&dialog));
  column.addWidget(bottom);
  return bottom;
}
