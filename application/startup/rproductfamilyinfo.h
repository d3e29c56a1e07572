#pragma once
// A family of products (a non-visual component) with its sales and support
// contacts. The family name "ZEMO" switches the parameter bar to the robot
// maker's angle convention and hides the options dialog's simulation page.
// EnvPatch is an XML fragment in the environment store's format. The
// contacts are not owned.
#include <QObject>
#include <QPointer>

#include "foundation/rstring.h"
#include "startup/rcontactinfo.h"

class rProductFamilyInfo : public QObject {
  Q_OBJECT
public:
  explicit rProductFamilyInfo(QObject* owner = nullptr) : QObject(owner) {}

  rString FamilyName;
  rString SkinPath;  // the family's skin folder name (not read by the program)
  QPointer<rContactInfo> Contact;
  QPointer<rContactInfo> SupportContact;
  rString EnvPatch;
};
