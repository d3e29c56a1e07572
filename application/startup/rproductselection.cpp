/*
 * Holds the current product and the folders derived from the environment information. SetProduct
 * copies a record, completes its flat texts and then signals; SetEnvironment stores a pointer it
 * does not own and has BuildPaths compute the folder strings. These are a snapshot, so a later
 * change inside the environment object shows only after another BuildPaths.
 */
#include "startup/rproductselection.h"

#include <exception>

#include "foundation/rdialog.h"
#include "foundation/rexception.h"
#include "local/rxlt.h"
#include "startup/renvironmentinfo.h"
#include "startup/rstartup.h"

namespace {

rString R(const QString& s) { return rString(s.toUtf8().constData()); }

void ShowError(const char* text) {
  // Type 3 is the critical icon and 1 a lone OK; without a global dialog nothing is shown.
  if (dIzuzDialog* dialog = dIzuzDialog::GetGlobal()) dialog->Message(rxlt(text), 3, 1);
}

}  // namespace

rProductSelection::rProductSelection(QObject* owner) : QObject(owner), version_(rStartup::GetVersionString()) {}

rProductSelection::~rProductSelection() = default;

void rProductSelection::SetProduct(const rProductInfo& product) {
  product_ = product;
  rProductInfo& p = product_;
  // A reference whose component is gone reads as null, and the texts that came with the record
  // then stay.
  if (rProductFamilyInfo* family = p.Family.data()) {
    p.FamilyName = family->FamilyName;
    if (rContactInfo* contact = family->Contact.data()) {
      p.FamilyContactCompany = contact->Company;
      p.FamilyContactWebSite = contact->WebSite;
    }
    if (rContactInfo* support = family->SupportContact.data()) {
      p.SupportCompany = support->Company;
      p.SupportWebSite = support->WebSite;
    }
  }
  if (rContactInfo* contact = p.Contact.data()) p.ContactWebSite = contact->WebSite;
  // Comes last, so that a listener calling GetProduct finds the texts already filled in.
  emit OnProductChanged(this);
}

void rProductSelection::SetEnvironment(rEnvironmentInfo* environment) {
  try {
    environment_ = environment;
    BuildPaths();
  } catch (const rException&) {
    ShowError("Error in Setting Product");
  } catch (const std::exception&) {
    ShowError("Error in Setting Product");
  }
}

rString rProductSelection::PluginPathOf(const rString& programFolder) {
  // The parent folder: the folder with its last element taken away.
  const std::size_t slash = programFolder.View().rfind('/');
  // "/opt/z/bin" has its last slash at 6, so the parent is "/opt/z" and the result
  // "/opt/z/Plugins/". The folder must come without a slash at its end, or only that slash would
  // be cut off.
  const rString parent = slash == std::string_view::npos ? rString() : programFolder.Substring(0, int(slash));
  return parent + "/Plugins/";
}

void rProductSelection::BuildPaths() {
  if (!environment_) return;
  try {
    const rString program = R(environment_->ProgramPath());
    const rString component = R(environment_->ComponentPath());
    pluginPath_ = PluginPathOf(program);
    moxelPath_ = component + "/Moxel/";
    bitmapPath_ = component + "/Bitmaps/";
    materialPath_ = component + "/Materials/";
    programPath_ = component + "/Programs/";
    logicsPath_ = component + "/Logics/";
  } catch (const rException&) {
    ShowError("Error Defining Program Path Variables");
  } catch (const std::exception&) {
    ShowError("Error Defining Program Path Variables");
  }
}
