#pragma once
// The one kind of view web pages are shown in (the catalogue's pages, the
// wizard's): a QTextBrowser that shows a page with the style sheets and
// pictures read and decoded for it beforehand (rWebLayout), and reads
// nothing itself. A picture it was not given is a transparent pixel and
// anything else an empty answer, never nothing: for nothing, or for bytes
// that are no picture, the text document would read the name itself (a
// local file, a device, a "data:" address).
//
// It keeps the font the helper laid the page out at. A read-only text view
// zooms with Ctrl and the wheel (and may with the zoom keys), and every step
// lays the page out again on the GUI thread at a font the helper never
// tried: a page well within the height bound at the view's font passes
// where the document's layout never ends a few steps up.
#include <QKeyEvent>
#include <QKeySequence>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>
#include <QWheelEvent>

#include "catalogue/rweblayout.h"

class rWebPageView : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  rWebLayoutView content;  // the page's sheets and pictures
  QVariant loadResource(int type, const QUrl& name) override { return content.Resource(type, name); }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    if (event->modifiers() & Qt::ControlModifier) {
      event->accept();  // no zoom, and no scroll in its place
      return;
    }
    QTextBrowser::wheelEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::ZoomIn) || event->matches(QKeySequence::ZoomOut)) {
      event->accept();
      return;
    }
    QTextBrowser::keyPressEvent(event);
  }
};
