#pragma once
// An address record (a non-visual component): a company or person with
// postal address, telephone numbers, e-mail and web site. Data only; the
// product table of the main window links families and products to such
// records (not owned). The about box shows the e-mail as a "mailto:" link.
#include <QObject>

#include "foundation/rstring.h"

class rContactInfo : public QObject {
  Q_OBJECT
public:
  explicit rContactInfo(QObject* owner = nullptr) : QObject(owner) {}

  rString Company;
  rString Title;
  rString FirstName;
  rString LastName;
  rString Email;
  rString StreetAddress;
  rString City;
  rString PostalCode;
  rString State;
  rString Country;
  rString Phone;
  rString Mobile;
  rString Fax;
  rString WebSite;
};
