#pragma once
// The message panel: prints every message of the main message context under
// the chain of contexts it was raised in. Messages may be posted from any
// thread; the panel queues them under its lock, one drain job hands them to
// the GUI thread in order, and the GUI thread prints them.
#include <QWidget>

class TFormMessages : public QWidget {
  Q_OBJECT
public:
  explicit TFormMessages(QWidget* owner = nullptr);
  ~TFormMessages() override;
};
