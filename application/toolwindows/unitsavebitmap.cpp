/*
 * Builds the size dialog and the export command behind it. The constructor registers the command
 * by name, so the form must exist before that name can be run, and the destructor takes it out
 * again. Running the command opens the dialog through ShowModal, and the OK handler lets it close
 * only with two sizes in range, so the command reads SizeX and SizeY afterwards without a check of
 * its own. The handler and the getters both parse the live text of the fields through ReadSize,
 * which alone decides what counts as a number.
 */
#include "toolwindows/unitsavebitmap.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/rcommander.h"
#include "commands/rfirecommand.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcmdevent.h"
#include "service/rbitmapreader.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimworldselection.h"
#include "startup/unitsplash.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormSaveBitmap", TFormSaveBitmap)

namespace {

QString Tb(const char* text) { return QString::fromUtf8(rxlt(text)); }

}  // namespace

// --- the dialog -----------------------------------------------------------------------------------------

TFormSaveBitmap::TFormSaveBitmap(QWidget* owner)
    : QDialog(owner), mainForm_(FindMainForm(owner)), command_(std::make_unique<rGenericSaveBitmapCommand>(this)) {
  setObjectName("FormSaveBitmap");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(Tb("Enter image resolution"));
  setFixedSize(245, 153);
  // The command reaches the dialog only through this function. A replacement that answers Accepted
  // without going through btnOKClick skips the range check, and the sizes are then whatever the
  // fields hold.
  ShowModal = [](TFormSaveBitmap& form) { return form.exec(); };

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  auto field = [this, grid](int row, const char* labelName, const char* text, const char* editName,
                            const char* value) {
    auto* l = new QLabel(Tb(text), this);
    l->setObjectName(labelName);
    auto* e = new QLineEdit(value, this);
    e->setObjectName(editName);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    return e;
  };
  edtX_ = field(0, "Label1", "Size X (pixels)", "edtX", "1280");
  edtY_ = field(1, "Label2", "Size Y (pixels)", "edtY", "1024");
  layout->addLayout(grid);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(Tb("OK"), this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Tb("Cancel"), this);
  cancel->setObjectName("btnCancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // OK leads to the check and not straight to accept(), which is what keeps the dialog open on a
  // bad size. As the default button it also takes the Enter key, so typing and pressing Enter
  // follows the same path.
  connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Without a main window or manager the dialog still works, but no command is registered. The
  // manager gets a plain pointer while command_ keeps the ownership.
  if (mainForm_) commander_ = mainForm_->GetCommandManager();
  if (commander_) commander_->RegisterCommand("simGenericSaveBitmap", command_.get());
}

// commander_ is a QPointer and reads null if the manager was destroyed first. Comparing with
// command_ leaves alone a different command that has since been registered under the same name.
TFormSaveBitmap::~TFormSaveBitmap() {
  // The command leaves the manager before it goes (the main window may be
  // half gone already: only the manager itself is asked).
  if (commander_ && commander_->GetCommand("simGenericSaveBitmap") == command_.get())
    commander_->UnRegisterCommand("simGenericSaveBitmap");
}

bool TFormSaveBitmap::ReadSize(const QString& text, long& pixels) {
  // The leading whole number, as a user typing "800px" means 800: blanks,
  // a sign, digits; what follows is ignored. Digits beyond any size in range
  // stop counting, so a long row of them reads as too large, never as a
  // number that wrapped around.
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  // Either sign is stepped over, but only a minus sets negative: "-5" reads as -5 and is refused
  // later for its range, not as text.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const qsizetype first = i;
  long value = 0;
  // The test comes before each digit, so value can pass MaxSize once and then stands still:
  // "1600000" goes 1, 16, 160, 1600, 16000, 160000 and stops. The largest possible result is
  // 160009, which fits a 32-bit long.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= MaxSize) value = value * 10 + (text[i].unicode() - '0');
  // No digit followed the blanks and the sign, as in "" or "-"; pixels keeps its old value.
  if (i == first) return false;
  pixels = negative ? -value : value;
  return true;
}

long TFormSaveBitmap::SizeX() const {
  long v = 0;
  // 0 stands for a text without a number and cannot be mistaken for a size that passed, since
  // those start at 1.
  return ReadSize(edtX_->text(), v) ? v : 0;
}

long TFormSaveBitmap::SizeY() const {
  long v = 0;
  return ReadSize(edtY_->text(), v) ? v : 0;
}

void TFormSaveBitmap::btnOKClick() {
  long x = 0, y = 0;
  const char* refusal = nullptr;
  if (!ReadSize(edtX_->text(), x) || !ReadSize(edtY_->text(), y))
    refusal = "Only numerical values are allowed.";
  else if (x < 1 || x > MaxSize || y < 1 || y > MaxSize)
    refusal = "Image size in both dimensions must\nbe in range (1-16000) pixels";
  if (refusal) {
    dIzuzDialog::GetGlobal()->Message(rxlt(refusal), rxlt("Information"), dIzuzDialog::Information,
                                      dIzuzDialog::ButtonsOK);
    return;
  }
  accept();
}

// --- the command ----------------------------------------------------------------------------------------

rGenericSaveBitmapCommand::rGenericSaveBitmapCommand(TFormSaveBitmap* form) : rCommand(Interactive), form_(form) {
  // Exporting a picture changes nothing a save would keep.
  SetDoesNotChangeWorld(true);
  AddState(&rGenericSaveBitmapCommand::StartState);
}

void rGenericSaveBitmapCommand::StartState() {
  // Done before the first early return, so that every way out of this state leaves no state to
  // follow.
  SetNextState(nullptr);
  rCommandManager* manager = GetCommandManager();
  if (!form_ || !manager) return;
  if (!form_->ShowModal || form_->ShowModal(*form_) != QDialog::Accepted) return;

  rUri address;
  if (auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID)))
    address = world->GetLayoutUri().GetValue();
  rString filter = rBitmapReader::GetAllWriterFilters(nullptr);
  // A saved world's dialog starts at its layout's address: the writer gives
  // the chosen file its own extension before it writes.
  if (address.GetString().IsEmpty()) {
    // A world never saved starts in the user's picture folder.
    rEnvironment* env = rEnvironment::GetGlobal();
    rString folder = rEnvironment::GetValue<rStoreString>(env, "Moxel.MyBitmaps");
    if (!folder.IsEmpty()) {
      address = rUri(folder);
      address.ChangeToDir();
    }
  }
  bool accepted = false;
  // The save dialog answers through the references: address, accepted and filter are read as soon
  // as FireCommand returns, so the answer has to be complete by then. If nothing sets accepted,
  // the export ends here.
  FireCommand(*manager, "dlgGenericFileSave", 3,
              new rTEventParam4<rUri&, bool&, rString&, const rString&>(address, accepted, filter,
                                                                        rString(rxlt("Export Image"))));
  // form_ is asked again because the form may have been destroyed while the save dialog was open,
  // and the sizes are still read from it below.
  if (!accepted || !form_) return;
  rBitmapReader* writer = rBitmapReader::FindWriterForFilter(filter.c_str());
  FireCommand(*manager, "simSaveBitmap", 3,
              new rTEventParam4<const rUri&, rBitmapReader*, int, int>(address, writer, int(form_->SizeX()),
                                                                       int(form_->SizeY())));
}
