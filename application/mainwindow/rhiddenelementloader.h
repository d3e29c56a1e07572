#pragma once
// Hides the parts of one window or frame (its owner) that the product lists
// under the ini keys "HiddenElement1", "HiddenElement2", ... (the list ends at
// the first empty key). A listed owner name hides the owner as a whole; a
// listed "<owner>_<name>" hides the owned widget or action of that name.
// Entry k (from 0) of a fly-out command button B is removed from its
// drop-down when "<owner>_B_k" is listed; k counts the entries as designed,
// whichever others are removed too. A listed fly-out button is hidden
// whole and its entries are not looked at. Names compare exactly. A widget
// on a tool bar is hidden through the bar's action for it (the bar would
// show the widget again).
//
// A window hidden as a whole stays hidden where it is put later: docking
// does not show it (IsHiddenWhole).
//
// Made with the window or frame as owner, given the parameters, Load called
// once, then deleted.
#include <QObject>
#include <vector>

#include "foundation/rstring.h"

class rParameterInfo;

class rHiddenElementLoader : public QObject {
  Q_OBJECT
public:
  explicit rHiddenElementLoader(QObject* owner);
  ~rHiddenElementLoader() override;

  // Reads the list (null: none).
  void SetParameterInfo(rParameterInfo* parameters);
  const std::vector<rString>& GetNames() const { return names_; }
  void Load();

  // Whether a loader hid the window or frame as a whole.
  static bool IsHiddenWhole(const QObject* owner);

private:
  bool IsListed(const rString& name) const;

  rParameterInfo* parameters_ = nullptr;
  std::vector<rString> names_;
};
