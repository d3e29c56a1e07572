/*
 * Saves one component to a file through a modal dialog that two menu commands open, enabled while
 * something is selected. The command picks the component, makes it the active node and hands the
 * dialog its earlier location and the NWID choice; only then can the dialog fill its fields, since
 * it reads the component back from the shared selection. OK checks the target, asks about risky
 * pairings of file and NWID, and fires another command to do the saving.
 */
#include "catalogue/unitsavecomponent.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "catalogue/unitbrowser.h"
#include "commands/rcommander.h"
#include "commands/rfiledialogsupport.h"
#include "commands/rfirecommand.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "local/rxlt.h"
#include "mainwindow/rmenucontext.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "service/rcomponentdata.h"
#include "service/rselection.h"
#include "simulation/commands/rlayoutload.h"
#include "simulation/commands/rsavecomponentcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormSaveComponent", TFormSaveComponent)

namespace {

QString SaveQ(const rString& s) { return QString::fromUtf8(s.c_str()); }
rString SaveR(const QString& s) { return rString(s.toUtf8().constData()); }

rComponentData* RecordOf(rSimNode* component) {
  auto* cls = component ? dynamic_cast<rSimResourceClass*>(component->Class()) : nullptr;
  return cls ? cls->GetComponentData() : nullptr;
}

// The folder component files are saved to by default.
rUri ComponentFolder() {
  rEnvironment* env = rEnvironment::GetGlobal();
  const char* key = env->IsSet("Moxel.MyComponents") ? "Moxel.MyComponents" : "Moxel.MyDocuments";
  rUri folder(rEnvironment::GetValue<rStoreString>(env, key));
  folder.ChangeToDir();
  return folder;
}

// The open layout's address (empty for a layout never saved).
rUri OpenLayoutOf(rCommandManager* manager) {
  rSelectionPool* pool = manager ? manager->GetSelectionPool() : nullptr;
  auto* world = pool ? dynamic_cast<rSimWorldSelection*>(pool->GetSelectionClass(rSimWorldSelection::ClassID)) : nullptr;
  return world ? world->GetLayoutUri().GetValue() : rUri();
}

// Works on its own copy, going through moxel before file. The result need not be a file address:
// OfferedFile tests again for nwid, and ButtonOkClick asks its questions only when the scheme is
// file.
rUri AsFileLocation(rUri uri) {
  uri.ChangeScheme("moxel");
  uri.ChangeScheme("file");
  return uri;
}

int Ask(const char* first) {
  const rString text = rString(rxlt(first)) + rxlt("Are you sure you want to continue?");
  return dIzuzDialog::GetGlobal()->Message(text.c_str(), rxlt("Warning"), dIzuzDialog::Warning,
                                           dIzuzDialog::ButtonsYesNo);
}

}  // namespace

// --- the commands ------------------------------------------------------------------

TFormSaveComponent::rShowSaveComponentCommand::rShowSaveComponentCommand(TFormSaveComponent* form, bool saveAs)
    : rCommand(Interactive), form_(form), saveAs_(saveAs) {
  // Asking changes nothing; the save it fires marks what it changes.
  SetDoesNotChangeWorld(true);
  AddState(&rShowSaveComponentCommand::StartState);
}

void TFormSaveComponent::rShowSaveComponentCommand::StartState() {
  auto* selection = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  if (!rASSERT(selection) || !rASSERT(world) || !form_) return;
  rSimNode* root = world->GetWorldRootNode();
  const std::vector<rSimResource*> components = root ? rComponentsOf(root) : std::vector<rSimResource*>();
  // A sole component in the world wins, whatever is selected. With none or several, exactly one
  // node must be selected and it must be an rSimResource; otherwise component stays null and the
  // message below is shown.
  rSimNode* component = nullptr;
  if (components.size() == 1)
    component = components.front();
  else if (selection->Count() == 1)
    component = dynamic_cast<rSimResource*>(selection->GetActiveNode());
  if (!component) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Cannot save. Select a component."), rxlt("Information"),
                                      dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
    return;
  }
  // PrepareDialog takes the active node from the selection, so the component must be made active
  // first; this matters when the world's only component was chosen without being the selected
  // node. The NWID choice must be set before it too, as it decides the title, the check box and
  // whether the file chooser opens first.
  selection->SetActiveNode(component);
  form_->SetPreviousLocation(IdentifierLocation(component));
  form_->SetNewIdentifier(saveAs_);
  if (form_->PrepareDialog()) form_->RunModal(*form_);
}

// --- the window ----------------------------------------------------------------------

TFormSaveComponent::TFormSaveComponent(QWidget* owner) : QDialog(owner) {
  setObjectName("FormSaveComponent");
  setWindowTitle(rxlt("Save Component"));
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);
  QFont bold(font);
  bold.setPixelSize(12);
  bold.setBold(true);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 8);
  auto label = [&](const char* name, const char* text, int row) {
    auto* l = new QLabel(rxlt(text), this);
    l->setObjectName(name);
    l->setFont(bold);
    grid->addWidget(l, row, 0);
  };
  auto edit = [&](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
  };
  label("LabelFileName", "Filename", 0);
  editFileName_ = edit("EditFileName");
  editFileName_->setReadOnly(true);
  editFileName_->setEnabled(false);
  button1_ = new QPushButton("...", this);
  button1_->setObjectName("Button1");
  button1_->setFixedSize(21, 21);
  // Qt makes dialog buttons auto-default; this is turned off here and on Cancel, so that Enter
  // stays with OK even when one of them has the focus.
  button1_->setAutoDefault(false);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(editFileName_, 1);
  fileRow->addWidget(button1_);
  grid->addLayout(fileRow, 0, 1);
  label("LabelName", "Name", 1);
  editName_ = edit("EditName");
  grid->addWidget(editName_, 1, 1);
  label("LabelDescription", "Description", 2);
  editDescription_ = edit("EditDescription");
  grid->addWidget(editDescription_, 2, 1);
  checkBox1_ = new QCheckBox(rxlt("Generate new NWID"), this);
  checkBox1_->setObjectName("CheckBox1");
  grid->addWidget(checkBox1_, 3, 1);
  button2_ = new QPushButton(rxlt("OK"), this);
  button2_->setObjectName("Button2");
  button2_->setDefault(true);
  button3_ = new QPushButton(rxlt("Cancel"), this);
  button3_->setObjectName("Button3");
  button3_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(button2_);
  buttons->addWidget(button3_);
  grid->addLayout(buttons, 4, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  setMinimumSize(DesignedWidth, DesignedHeight);
  resize(DesignedWidth, DesignedHeight);

  connect(button1_, &QPushButton::clicked, this, [this] { ChooseFileName(); });
  connect(button2_, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
  connect(button3_, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  RunModal = [](TFormSaveComponent& form) {
    // Centred on the main window each time it opens.
    if (QWidget* over = form.parentWidget()) form.move(over->geometry().center() - form.rect().center());
    return form.exec();
  };

  menu_ = new rMenuContext(this);
  menu_->setObjectName("MainMenuContext");
  menu_->SetMenus({"File:0.Save Component = frmShowSaveComponent",
                   "File:0.Save Component As = frmShowSaveComponentAs"});

  // A window not yet shown has not laid out its children, so the layout is forced now. Otherwise
  // width() would give a size from before the layout, and FitFileNameWidth would work from a wrong
  // base.
  layout()->activate();
  designedFileNameWidth_ = editFileName_->width();

  main_ = FindMainWindow(owner);
  if (!rASSERT(main_)) return;
  show_ = std::make_unique<rShowSaveComponentCommand>(this, false);
  showAs_ = std::make_unique<rShowSaveComponentCommand>(this, true);
  if (rCommander* commander = main_->GetCommandManager()) {
    commander->RegisterCommand("frmShowSaveComponent", show_.get());
    commander->RegisterCommand("frmShowSaveComponentAs", showAs_.get());
    registered_ = true;
    if (rSelectionPool* pool = commander->GetManager().GetSelectionPool())
      selection_ = dynamic_cast<rSimResourceSelection*>(pool->GetSelectionClass(rSimResourceSelection::ClassID));
  }
  // Both start disabled, and the direct call below applies a selection that already exists; the
  // event would report only later changes.
  show_->SetEnabled(false);
  showAs_->SetEnabled(false);
  if (selection_) {
    Connect(selection_->GetSelectionChangedEvent(), this, &TFormSaveComponent::SelectionChanged, &links_);
    SelectionChanged(selection_);
  }
  main_->AddMenuContext(menu_);
}

TFormSaveComponent::~TFormSaveComponent() {
  links_.DisconnectAll();
  // The main window deletes its tool windows while its command manager
  // still lives.
  if (registered_ && main_)
    if (rCommander* commander = main_->GetCommandManager()) {
      // The commander was given bare pointers to show_ and showAs_, which are freed only after
      // this body, so both names must go while the commands still exist.
      commander->UnRegisterCommand("frmShowSaveComponent");
      commander->UnRegisterCommand("frmShowSaveComponentAs");
    }
}

rCommandManager* TFormSaveComponent::Manager() const {
  rCommander* commander = main_ ? main_->GetCommandManager() : nullptr;
  return commander ? &commander->GetManager() : nullptr;
}

void TFormSaveComponent::SelectionChanged(rSelection* selection) {
  const bool any = selection && selection->Count() > 0;
  if (show_) show_->SetEnabled(any);
  if (showAs_) showAs_->SetEnabled(any);
}

// An id X is looked up as nwid:X and turned towards a file address. Without a record or an id the
// result is empty; as the previous location it then skips both questions in ButtonOkClick.
rUri TFormSaveComponent::IdentifierLocation(rSimNode* component) {
  rComponentData* data = RecordOf(component);
  if (!data || data->GetId().IsEmpty()) return rUri();
  return AsFileLocation(rUri(rString("nwid:") + data->GetId()));
}

// Tries the identifier's location first, then the class's source address when the first is empty
// or still an nwid. A local result is offered as it is. From another one only the file name is
// kept and put in the component folder: a remote address ending in parts/chair.nwm becomes
// chair.nwm there. With no name at all the offer is component.nwm.
rString TFormSaveComponent::OfferedFile(rSimNode* component) {
  rUri location = IdentifierLocation(component);
  auto* cls = component ? dynamic_cast<rSimResourceClass*>(component->Class()) : nullptr;
  if ((location.GetString().IsEmpty() || location.GetScheme().EqualsIC("nwid")) && cls &&
      !cls->GetSourceUri().GetString().IsEmpty()) {
    location = cls->GetSourceUri();
    if (location.GetScheme().EqualsIC("nwid")) location = AsFileLocation(location);
  }
  if (location.IsLocal()) return rUri::FromLocalPath(location.GetLocalPath()).GetString();
  rString name;
  if (!location.GetString().IsEmpty()) name = location.GetRelPathTo(rUri(location, "."));
  if (name.IsEmpty()) name = "component.nwm";
  return (ComponentFolder() + name.c_str()).GetString();
}

bool TFormSaveComponent::PrepareDialog() {
  if (!selection_ || selection_->Count() == 0) return false;
  rSimNode* component = selection_->GetActiveNode();
  if (rComponentData* data = RecordOf(component); data && data->GetItemCount() > 0) {
    editName_->setText(SaveQ(data->GetItem(0)->name));
    editDescription_->setText(SaveQ(data->GetItem(0)->description));
  }
  setWindowTitle(rxlt(newId_ ? "Save Component As" : "Save Component"));
  editFileName_->setText(rFileDialogSupport::ShownAddress(rUri(OfferedFile(component))));
  FitFileNameWidth();
  checkBox1_->setChecked(newId_);
  // Save As opens the chooser before the window, and cancelling it there means the window does not
  // open. Plain saving goes straight to the window with the offered file.
  return newId_ ? ChooseFileName() : true;
}

// Widens the form by what the text needs beyond the designed field width. With a designed field of
// 200 pixels, a text of 292 wants 300, so the form becomes 100 wider than DesignedWidth; a text of
// 50 wants 58, is raised to 200 and leaves DesignedWidth. Measuring from the designed sizes, not
// the current ones, lets a shorter name shrink the form again.
void TFormSaveComponent::FitFileNameWidth() {
  int wanted = editFileName_->fontMetrics().horizontalAdvance(editFileName_->text()) + 8;
  wanted = std::max(wanted, designedFileNameWidth_);
  // The field takes every pixel the form gains over its designed width.
  const int width = DesignedWidth + wanted - designedFileNameWidth_;
  resize(std::max(width, DesignedWidth), this->height());
}

bool TFormSaveComponent::ChooseFileName() {
  rCommandManager* manager = Manager();
  if (!manager) return false;
  rUri file = ComponentFolder();
  bool accepted = false;
  rString filter(rxlt("Components %1", "(*.nwm)|*.nwm"));
  const rString title(rxlt("Select Component File Name"));
  // The locals go by reference and are read right after, so the answer must be in before
  // FireCommand returns. If nothing sets accepted, it stays false and counts as a cancel, which
  // leaves the field unchanged.
  FireCommand(*manager, "dlgGenericFileSave", 0,
              new rTEventParam4<rUri&, bool&, rString&, const rString&>(file, accepted, filter, title));
  if (!accepted) return false;
  editFileName_->setText(rFileDialogSupport::ShownAddress(file));
  FitFileNameWidth();
  return true;
}

void TFormSaveComponent::ButtonOkClick() {
  // The field shows a local file by its path.
  const rUri target = rFileDialogSupport::TypedAddress(editFileName_->text());
  newId_ = checkBox1_->isChecked();
  if (target.GetParseState() == rUri::Empty || target.GetParseState() == rUri::Invalid) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Filename incorrect."), rxlt("Information"), dIzuzDialog::Information,
                                      dIzuzDialog::ButtonsOK);
    return;
  }
  // Never over the open layout: the layout would be gone.
  if (rIsSameLocalFile(target, OpenLayoutOf(Manager()))) {
    dIzuzDialog::GetGlobal()->Message(
        rxlt("Cannot save the component to %1: it is the file of the open layout.",
             rFileDialogSupport::ShownAddress(target).toUtf8().constData()),
        rxlt("Warning"), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
    return;
  }
  // Asks only where the earlier location is a file. A different file with the old NWID asks, and
  // so does the same file with a new one; the other two pairings pass without a question.
  // Declining returns with the window still open and its fields kept.
  if (previous_.GetScheme() == "file") {
    const bool same = target == previous_;
    if (!same && !newId_ &&
        Ask("Saving a component to a different file name\nwithout generating a new NWID may cause layouts not to "
            "work properly.\n") != dIzuzDialog::AnswerYes)
      return;
    if (same && newId_ &&
        Ask("Saving a component to the same file name with a new NWID\nmay cause layouts not to work properly.\n") !=
            dIzuzDialog::AnswerYes)
      return;
  }
  // The fields must be read before done() below, which clears them. The converted strings are
  // temporaries that last only until this statement ends, so the command has to use or copy them
  // by then.
  if (rCommandManager* manager = Manager())
    FireCommand(*manager, "simSaveUnregisteredComponent", 0,
                new rTEventParam4<const rUri&, const rString&, const rString&, bool>(
                    target, SaveR(editName_->text()), SaveR(editDescription_->text()), newId_));
  // Comes after the save so that the browser reads the folder with the new file in it; skipped
  // when no such form exists.
  if (auto* browser = qobject_cast<TFormBrowser*>(GetFormByName("FormBrowser"))) browser->RefreshSelectedFolder();
  done(QDialog::Accepted);
}

void TFormSaveComponent::ButtonCancelClick() { done(QDialog::Rejected); }

void TFormSaveComponent::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TFormSaveComponent::done(int result) {
  FormClose();
  QDialog::done(result);
}

// Also reached by OK and Cancel through done(), so values needed from the fields must be taken
// before closing. A second call on the way out does no harm, as the fields are already empty.
void TFormSaveComponent::FormClose() {
  editFileName_->clear();
  editName_->clear();
  editDescription_->clear();
}
