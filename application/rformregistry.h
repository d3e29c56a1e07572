#pragma once
// The form registry: the tool windows of the program are created by name.
// The names and their order are fixed; each window's unit registers the
// creator of its class (ZS_REGISTER_FORM in its source file). A name whose
// window is not built yet creates a plain empty window of that name.
#include <QWidget>
#include <functional>

#include "foundation/rstring.h"

using rFormCreator = std::function<QWidget*(QWidget* owner)>;

// "FormBrowser:FormProperties:...:FormPackageCreate:".
extern const char* const rFormNameList;

// Called by the units; answers true so that it can initialise a static.
bool RegisterFormClass(const char* name, rFormCreator creator);
// True when a unit registered a class for the name (false for names whose
// window is a placeholder, and for names not in the list).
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
