/*
 * Walks the Qt object tree below a window or frame and lists what it holds, stopping at nested
 * forms and frames.
 */
#include "mainwindow/rformcomponents.h"

#include <QWidget>

#include "mainwindow/tframe.h"

bool IsForm(const QObject* object) {
  auto* w = qobject_cast<const QWidget*>(object);
  if (!w || !w->isWindow()) return false;
  Qt::WindowType type = w->windowType();
  // Popup and tool tip types are missing here, so Collect goes on into a menu and lists its
  // insides too.
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::SplashScreen ||
         type == Qt::Sheet || type == Qt::Drawer;
}

bool IsFrame(const QObject* object) { return qobject_cast<const TFrame*>(object) != nullptr; }

namespace {

void Collect(QObject* parent, QList<QObject*>& out) {
  for (QObject* child : parent->children()) {
    out.append(child);
    if (IsForm(child) || IsFrame(child)) continue;
    Collect(child, out);
  }
}

}  // namespace

QList<QObject*> OwnedComponents(QObject* owner) {
  QList<QObject*> out;
  if (owner) Collect(owner, out);
  return out;
}
