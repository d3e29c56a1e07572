#include "rformregistry.h"

#include <QPointer>
#include <array>

const char* const rFormNameList =
    "FormBrowser:FormProperties:FormWEX:FormCreate:FormNex:FormSplash:FormMessages:FormOptions:FormDynaBar:"
    "FormAbout:FormCredits:FormEdit:FormMaterial:FormMaterialAssociate:FormSaveComponent:FormWizard:"
    "FormSaveBitmap:FormStatistics:frmTstHarness:FormSelectionBar:FormSnapFilters:FormMainToolBar:FormNote:"
    "FormPackage:FormPackageCreate:";

namespace {

constexpr int kFormCount = 25;

struct Registry {
  std::array<rFormCreator, kFormCount> creators;
  // A slot follows its window: a window destroyed by its owner leaves null,
  // never a dangling pointer.
  std::array<QPointer<QWidget>, kFormCount> windows;
};

// Built on first use: units register from their static initialisers.
Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

// 1-based position of the name in the list, 0 when it is not a form name
// (the empty name included: the list's closing ":" leaves an empty word).
int FormIndex(const rString& name) {
  if (name.IsEmpty()) return 0;
  int i = name.KeyIndex(rFormNameList, ':');
  return i >= 1 && i <= kFormCount ? i : 0;
}

}  // namespace

bool RegisterFormClass(const char* name, rFormCreator creator) {
  int i = FormIndex(name);
  if (i == 0) return false;
  GetRegistry().creators[i - 1] = std::move(creator);
  return true;
}

bool IsFormClassRegistered(const rString& name) {
  int i = FormIndex(name);
  return i != 0 && static_cast<bool>(GetRegistry().creators[i - 1]);
}

QWidget* CreateFormByName(QWidget* owner, const rString& name) {
  int i = FormIndex(name);
  if (i == 0) return nullptr;
  Registry& r = GetRegistry();
  QWidget* form = nullptr;
  if (r.creators[i - 1]) {
    form = r.creators[i - 1](owner);
  } else {
    // The window of this name is not built yet: an empty window stands in.
    form = new QWidget(owner, Qt::Window);
    form->setWindowTitle(QString::fromUtf8(name.c_str()));
  }
  if (!form) return nullptr;
  if (form->objectName().isEmpty()) form->setObjectName(QString::fromUtf8(name.c_str()));
  r.windows[i - 1] = form;
  return form;
}

QWidget* GetFormByName(const rString& name) {
  int i = FormIndex(name);
  return i == 0 ? nullptr : GetRegistry().windows[i - 1].data();
}

void ClearFormSlot(const rString& name) {
  if (int i = FormIndex(name)) GetRegistry().windows[i - 1].clear();
}
