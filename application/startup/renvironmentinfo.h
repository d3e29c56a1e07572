#pragma once
// The facts about the system, the user and the folders collected at start-up
// (the main window's CurrentSystem). The product selection and the
// simulation context refer to it.
#include <QObject>

class rEnvironmentInfo : public QObject {
  Q_OBJECT
public:
  explicit rEnvironmentInfo(QObject* owner = nullptr);
  ~rEnvironmentInfo() override;
};
