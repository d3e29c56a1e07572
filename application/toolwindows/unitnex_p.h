#pragma once
// What the controller window's units share.
#include <QString>
#include <QTimer>

#include "foundation/rstring.h"

namespace nexwindow {

// The longest program name the window keeps.
constexpr int kProgramNameMax = 255;

inline QString NexText(const rString& text) { return QString::fromUtf8(text.c_str()); }
inline rString NexText(const QString& text) { return rString(text.toUtf8().constData()); }

// Pauses a timer for a scope and puts it back as it was.
struct NexTimerPause {
  QTimer* timer;
  bool was;
  explicit NexTimerPause(QTimer* t) : timer(t), was(t && t->isActive()) {
    if (timer) timer->stop();
  }
  ~NexTimerPause() {
    if (timer && was) timer->start();
  }
};

}  // namespace nexwindow
