#pragma once
// A drop-down list of every selection group registered with the selection
// controller (their description texts, in the controller's order). Choosing
// an entry gives its group the focus. Entries follow the groups' registration
// and removal; filling the list or removing the chosen entry never changes
// the focus, only a choice of the user does.
//
// GUI thread only. The box does not own the commander.
#include <QComboBox>
#include <QPointer>
#include <QStringList>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"

class rCommander;
class rSelectionGroup;

class rSelectionComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit rSelectionComboBox(QWidget* owner = nullptr);
  ~rSelectionComboBox() override;

  rCommander* GetCommandManager() const;
  // When different: refills the list from the new commander's controller
  // and follows its group registrations.
  void SetCommandManager(rCommander* commander);
  const rString& GetDefaultSelectionType() const { return defaultSelectionType_; }
  void SetDefaultSelectionType(const rString& type) { defaultSelectionType_ = type; }
  // The registered names of the entries, in entry order.
  const QStringList& GroupNames() const { return names_; }

  void OnGroupRegistered(const char* name, rSelectionGroup* group, bool registered);
  // The user chose an entry.
  void Change();

private:
  QPointer<rCommander> commander_;
  rString defaultSelectionType_;
  rEventClient controllerLinks_;
  QStringList names_;
};
