#pragma once
// One product of the workstation, as a value record the product selection
// copies: its names, version, family, contact, colours and environment patch.
// Family and Contact refer to components of the main window's product table
// (not owned; a reference dies with its component).
//
// The flat texts below them (FamilyName and the company names and web sites)
// are what the windows show; the product selection fills each one from the
// references when the reference is there, so a record made with references
// and one made with the texts alone read alike.
#include <QPointer>
#include <cstdint>

#include "foundation/rstring.h"
#include "startup/rcontactinfo.h"
#include "startup/rproductfamilyinfo.h"

struct rProductInfo {
  rString ProductName;   // the name shown to the user
  rString InternalName;  // the name that identifies the product
  rString Version;
  QPointer<rProductFamilyInfo> Family;
  QPointer<rContactInfo> Contact;
  rString HelpFileName;  // not read: the help file is the executable's name with ".html"
  // Product colours as 0xRRGGBB (not read: the colours come from the ini file).
  std::uint32_t ColorPrimary = 0;
  std::uint32_t ColorSecondary = 0;
  std::uint32_t ColorTertiary = 0;
  rString EnvPatch;

  // The family's name, its contact's and its support contact's company and
  // web site, and the product contact's web site.
  rString FamilyName;
  rString FamilyContactCompany;
  rString FamilyContactWebSite;
  rString SupportCompany;
  rString SupportWebSite;
  rString ContactWebSite;
};
