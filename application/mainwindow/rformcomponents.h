#pragma once
// What a window or frame "owns" for the loaders: every object below it in the
// Qt object tree, except the insides of the windows and frames it holds
// (those are owned by them; the window or frame itself is listed). Menus are
// popups of their window and belong to it.
#include <QList>

class QObject;

// The owned objects of owner, in tree order (depth first).
QList<QObject*> OwnedComponents(QObject* owner);
// A window of its own (a form): a top-level widget that is not a menu or
// tool tip.
bool IsForm(const QObject* object);
// A frame of a window (TFrame).
bool IsFrame(const QObject* object);
