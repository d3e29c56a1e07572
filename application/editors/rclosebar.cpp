#include "editors/rclosebar.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include "local/rxlt.h"

QWidget* AddCloseBar(QDialog& dialog, QBoxLayout& column) {
  auto* bottom = new QWidget(&dialog);
  bottom->setObjectName("PanelBottom");
  bottom->setFixedHeight(30);
  auto* close = new QPushButton(QString::fromUtf8(rxlt("Close")), bottom);
  close->setObjectName("ButtonClose");
  close->move(4, 4);
  // A dialog makes its first auto-default button the default, which Enter
  // anywhere in the dialog presses.
  close->setAutoDefault(false);
  close->setDefault(false);
  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
  column.addWidget(bottom);
  return bottom;
}
