#pragma once
// The form registry: the tool windows of the program are created by name.
// The names and their order are fixed; each window's unit registers the
// creator of its class (ZS_REGISTER_FORM in its source file). A name whose
// window is not built yet creates a stand-in window (rStandInForm).
#include <QWidget>
#include <functional>

#include "foundation/rstring.h"

using rFormCreator = std::function<QWidget*(QWidget* owner)>;

// The stand-in of a window not built yet: a window of the name (objectName)
// titled after it ("FormMaterialAssociate": "Material Associate"), 480 x 320
// pixels, that says the window is not available yet. It is never modal:
// Escape and its Close button close it, and each time it is shown it is
// centred on the window of its owner (the screen without an owner), so a
// user without a window manager is never stuck behind it. Docked as a tab
// panel it is a plain page (no Close button, no placement).
class rStandInForm : public QWidget {
  Q_OBJECT
public:
  rStandInForm(QWidget* owner, const rString& name);
  // The readable title of a window name.
  static QString TitleOf(const QString& name);

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// "FormBrowser:FormProperties:...:FormPackageCreate:".
extern const char* const rFormNameList;

// Called by the units; answers true so that it can initialise a static.
bool RegisterFormClass(const char* name, rFormCreator creator);
// True when a unit registered a class for the name (false for names whose
// window is a stand-in, and for names not in the list).
bool IsFormClassRegistered(const rString& name);

// Creates a window of the class the name selects, owned by owner, and keeps
// it in the name's slot. A name not in the list creates nothing (null).
QWidget* CreateFormByName(QWidget* owner, const rString& name);
// The window created last under the name, or null.
QWidget* GetFormByName(const rString& name);
// Empties the name's slot.
void ClearFormSlot(const rString& name);

#define ZS_REGISTER_FORM(name, Class)                                              \
  namespace {                                                                      \
  const bool zsFormRegistered_##Class =                                            \
      RegisterFormClass(name, [](QWidget* owner) -> QWidget* { return new Class(owner); }); \
  }
