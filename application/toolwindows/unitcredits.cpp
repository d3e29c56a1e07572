/*
 * Lets the user edit the credits stored with the layout, working on a copy. FormShow() looks up
 * the layout's record, copies it to working_ and has LoadFields() show it; StoreFields() takes the
 * texts back into the copy, and StoreIntoLayout() writes the copy over the record. OK and Apply
 * need that order, or the layout would get the old texts; Cancel skips both steps. The command
 * credShowCredits opens the dialog through the same exec() and hands its answer to the caller.
 */
#include "toolwindows/unitcredits.h"

#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/rcommander.h"
#include "foundation/rassert.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/rskinloader.h"
#include "mainwindow/unitmain.h"
#include "scene/rmessage.h"
#include "service/rbitmapreader.h"
#include "service/rcommandmanager.h"
#include "service/ricon.h"
#include "service/rselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormCredits", TFormCredits)

namespace {

QString CredQ(const rString& s) { return QString::fromUtf8(s.c_str()); }
rString CredR(const QString& s) { return rString(s.toUtf8().constData()); }

constexpr int kIconWidth = 100;
constexpr int kIconHeight = 85;

void CredPost(const rMessage& message) {
  if (rMessageContext* context = rMessageContext::Get()) context->AddMessage(message);
}

}  // namespace

// --- the command -------------------------------------------------------------------

TFormCredits::ShowCredsCommand::ShowCredsCommand(TFormCredits* form)
    : rTCommand1<int&>(rCommand::Interactive), form_(form) {
  // Looking at the credits is not a change of the world; storing them marks
  // the record changed.
  SetDoesNotChangeWorld(true);
  AddState(&ShowCredsCommand::Run);
}

// Blocks until the dialog has closed. The answer goes back through the int reference in the
// parameter, and is dropped when the command was started without one.
void TFormCredits::ShowCredsCommand::Run() {
  const int result = form_->exec();
  if (Param* p = GetParam()) p->Get1() = result;
}

// --- the dialog --------------------------------------------------------------------

TFormCredits::TFormCredits(QWidget* owner) : QDialog(owner), show_(this) {
  setObjectName("FormCredits");
  // A modal dialog the user must answer: it stays above the program's other
  // windows that stay on top (an open note), which could hide its buttons
  // while it blocks them.
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(rxlt("Credits"));
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);
  QFont bold(font);
  bold.setBold(true);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 8, 8);
  auto* banner = new QLabel(this);
  banner->setObjectName("ImageVerticalBanner");
  banner->setFixedWidth(65);
  banner->setStyleSheet("background-color: #1f3f7f;");
  outer->addWidget(banner);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(8, 8, 0, 0);
  outer->addLayout(right, 1);
  auto* grid = new QGridLayout;
  right->addLayout(grid, 1);
  int row = 0;
  // Writes into the current row without moving on; the field placed next to it advances row. A
  // label without a field would share its cell with the next label.
  auto label = [&](const char* text) {
    auto* l = new QLabel(rxlt(text), this);
    l->setFont(bold);
    grid->addWidget(l, row, 0, Qt::AlignTop);
  };
  auto edit = [&](const char* name, const char* text) {
    label(text);
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    grid->addWidget(e, row++, 1);
    return e;
  };
  editProjectName_ = edit("EditProjectName", "Project Name");
  label("Description");
  memoDescription_ = new QPlainTextEdit(this);
  memoDescription_->setObjectName("MemoDescription");
  memoDescription_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoDescription_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoDescription_->setLineWrapMode(QPlainTextEdit::NoWrap);
  grid->addWidget(memoDescription_, row++, 1);
  editCompany_ = edit("EditCompany", "Company");
  editAuthor_ = edit("EditAuthor", "Author");
  editEmail_ = edit("EditEmail", "Email");
  editDate_ = edit("EditDate", "Date");
  editDate_->setReadOnly(true);
  editDate_->setStyleSheet("background-color: palette(window);");

  imageIcon_ = new QLabel(this);
  imageIcon_->setObjectName("ImageIcon");
  imageIcon_->setFixedSize(kIconWidth, kIconHeight);
  imageIcon_->setScaledContents(true);
  imageIcon_->setContextMenuPolicy(Qt::CustomContextMenu);
  grid->addWidget(imageIcon_, 0, 2, 3, 1, Qt::AlignTop | Qt::AlignRight);
  auto* popup = new QMenu(this);
  popup->setObjectName("PopupMenu1");
  popup->addAction(rxlt("Change"), this, [this] { Change1Click(); });
  popup->addAction(rxlt("Clear"), this, [this] { NoIcon1Click(); });
  connect(imageIcon_, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& at) { popup->exec(imageIcon_->mapToGlobal(at)); });

  // The history is kept for the record; the list stays hidden.
  auto* historyLabel = new QLabel(rxlt("History"), this);
  historyLabel->setObjectName("LabelHistory");
  historyLabel->hide();
  listViewHistory_ = new QTreeWidget(this);
  listViewHistory_->setObjectName("ListViewHistory");
  listViewHistory_->setHeaderLabels({rxlt("Date"), rxlt("Status"), rxlt("Email")});
  listViewHistory_->setRootIsDecorated(false);
  listViewHistory_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listViewHistory_->hide();

  auto* buttons = new QHBoxLayout;
  right->addLayout(buttons);
  auto button = [&](const char* name, const char* text) {
    auto* b = new QPushButton(rxlt(text), this);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  buttons->addStretch(1);
  QPushButton* ok = button("ButtonOk", "OK");
  ok->setDefault(true);
  buttonOk_ = ok;
  QPushButton* apply = button("ButtonApply", "Apply");
  QPushButton* cancel = button("ButtonCancel", "Cancel");
  QPushButton* clear = button("ButtonClear", "Clear");
  connect(ok, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
  connect(apply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  connect(clear, &QPushButton::clicked, this, [this] { ButtonClearClick(); });
  resize(569, 343);

  // The default is read here, so a later change to DefaultRunModal() reaches only dialogs made
  // afterwards. close() ends the modal loop with the same QDialog code for OK and Cancel, so the
  // return value has to come from Result().
  RunModal = DefaultRunModal() ? DefaultRunModal() : [](TFormCredits& form) {
    if (QWidget* over = form.parentWidget()) form.move(over->geometry().center() - form.rect().center());
    // The qualified call is needed: plain exec() would lead to TFormCredits::exec(), which calls
    // RunModal again without end.
    form.QDialog::exec();
    return form.Result();
  };
  AskIconFile = [this](const rString& filter, QString& file) {
    // "Name|*.ext" pairs: Qt wants "Name (*.ext)".
    QStringList parts = CredQ(filter).split('|');
    QStringList filters;
    // The filter "Pictures|*.bmp;*.png|All files|*.*" gives "Pictures (*.bmp *.png)" and "All
    // files (*.*)". A last name without a pattern is left out.
    for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + parts[i + 1].replace(';', ' ') + ")";
    const QString chosen = QFileDialog::getOpenFileName(this, rxlt("Open"), file, filters.join(";;"));
    if (chosen.isEmpty()) return false;
    file = chosen;
    return true;
  };

  main_ = FindMainWindow(owner);
  // Without a main window the dialog is complete but unregistered: the widgets, RunModal and
  // AskIconFile are set above, and LayoutRecord() will return null.
  if (!rASSERT(main_)) return;
  if (rCommander* commander = main_->GetCommandManager()) {
    // The commander gets the address of a member, so the destructor must withdraw the command
    // before show_ goes.
    commander->RegisterCommand("credShowCredits", &show_);
    registered_ = true;
  }
}

TFormCredits::~TFormCredits() {
  // The main window deletes its tool windows while its command manager
  // still lives.
  if (registered_ && main_)
    if (rCommander* commander = main_->GetCommandManager()) commander->UnRegisterCommand("credShowCredits");
}

rString TFormCredits::CurrentDateText() {
  return CredR(QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss"));
}

// Each step of the way may be absent, and the result is then null, which turns StoreIntoLayout()
// into a no-op. The pointer is borrowed, and FormShow() asks for it anew at each showing.
rInfoObject* TFormCredits::LayoutRecord() const {
  rCommander* commander = main_ ? main_->GetCommandManager() : nullptr;
  rSelectionPool* pool = commander ? commander->GetManager().GetSelectionPool() : nullptr;
  auto* world = pool ? dynamic_cast<rSimWorldSelection*>(pool->GetSelectionClass(rSimWorldSelection::ClassID))
                     : nullptr;
  return world ? world->GetInfoObject() : nullptr;
}

// Empty until someone assigns to it through the returned reference; the constructor tests for that
// and then uses its own runner.
std::function<int(TFormCredits&)>& TFormCredits::DefaultRunModal() {
  static std::function<int(TFormCredits&)> run;
  return run;
}

int TFormCredits::exec() {
  FormShow();
  return RunModal(*this);
}

void TFormCredits::FormShow() {
  // The answer carries over from the last button pressed in any showing.
  layout_ = LayoutRecord();
  // Without a layout record the dialog starts from a blank one. Since the copy is replaced here,
  // edits that a cancelled showing left in it are lost.
  working_ = layout_ ? *layout_ : rInfoObject();
  LoadFields();
  // Enter confirms, whatever was pressed when the dialog last closed.
  buttonOk_->setDefault(true);
  buttonOk_->setFocus(Qt::OtherFocusReason);
}

void TFormCredits::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  raise();
  activateWindow();
}

void TFormCredits::LoadFields() {
  editEmail_->setText(CredQ(working_.GetFieldValue("Email")));
  editProjectName_->setText(CredQ(working_.GetFieldValue("ProjectName")));
  editCompany_->setText(CredQ(working_.GetFieldValue("Company")));
  editAuthor_->setText(CredQ(working_.GetFieldValue("Author")));
  // The stored date is not shown: the field gets the time of loading, and StoreFields() saves that
  // text, while the history line takes the time of the store itself.
  editDate_->setText(CredQ(CurrentDateText()));
  memoDescription_->setPlainText(CredQ(working_.GetFieldValue("Description")));

  listViewHistory_->clear();
  for (int i = 0; i < working_.GetHistoryCount(); ++i) AddHistoryRow(working_.GetHistory(i));

  // The icon is the field's object once it has been read (by Change or an
  // earlier showing); only a field without one reads its file.
  const rString address = working_.GetFieldValue("Icon");
  if (!address.IsEmpty() && !GetIcon()) {
    try {
      // Reading can throw, and then neither call below has run. The handler removes the field from
      // the copy, so that DrawIcon() falls back to the empty picture.
      auto fresh = std::make_shared<rIcon>(rUri(address));
      working_.ModifyFieldValue("Icon", fresh->GetUri(), false);
      working_.SetFieldObject("Icon", std::move(fresh));
    } catch (const rMessage& message) {
      CredPost(message);
      working_.DeleteField("Icon");
    }
  }
  DrawIcon();
}

void TFormCredits::StoreFields() {
  working_.ModifyFieldValue("ProjectName", CredR(editProjectName_->text()), true);
  working_.ModifyFieldValue("Description", CredR(memoDescription_->toPlainText()), true);
  working_.ModifyFieldValue("Company", CredR(editCompany_->text()), true);
  working_.ModifyFieldValue("Author", CredR(editAuthor_->text()), true);
  working_.ModifyFieldValue("Email", CredR(editEmail_->text()), true);
  working_.ModifyFieldValue("Date", CredR(editDate_->text()), true);
  // The count is read before the line is added: the first store on an empty history says Created,
  // the next Modified. The line splits at its three tabs into four parts, the last two empty.
  const rString line = CurrentDateText() + "\t" + (working_.GetHistoryCount() > 0 ? "Modified" : "Created") + "\t\t";
  working_.AddHistory(line);
  AddHistoryRow(line);
}

// A short line leaves the remaining columns blank, and parts after the fourth are ignored.
// Creating the item with the list as parent adds the row and makes the list its owner.
void TFormCredits::AddHistoryRow(const rString& line) {
  const QStringList tokens = CredQ(line).split('\t');
  auto* item = new QTreeWidgetItem(listViewHistory_);
  for (int i = 0; i < 4 && i < tokens.size(); ++i) item->setText(i, tokens[i]);
}

// Null both for a field without an object and for an object of another type. The pointer is good
// only as long as the record keeps that object.
const rIcon* TFormCredits::GetIcon() const {
  return dynamic_cast<const rIcon*>(working_.GetFieldObject("Icon").get());
}

void TFormCredits::DrawIcon() {
  const rIcon* icon = GetIcon();
  if (!icon || !icon->GetBitmap()) {
    DrawNoIcon();
    return;
  }
  imageIcon_->setPixmap(QPixmap::fromImage(rBitmapToTBitmap(icon->GetBitmap())));
}

// drawText() counts from the baseline, hence the added ascent. If the text is 50 wide and 13 high
// with an ascent of 11, left is 25, top is 36 and the baseline 47.
void TFormCredits::DrawNoIcon() {
  QPixmap picture(kIconWidth, kIconHeight);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setPen(Qt::black);
  painter.setFont(font());
  const QString text = "[No Icon]";
  const QFontMetrics metrics(painter.font());
  const int left = (kIconWidth - metrics.horizontalAdvance(text)) / 2;
  const int top = (kIconHeight - metrics.height()) / 2;
  painter.drawText(left, top + metrics.ascent(), text);
  painter.end();
  imageIcon_->setPixmap(picture);
}

namespace {

// The credits a user writes (the date and the history follow every store).
bool CredDiffers(const rInfoObject& a, const rInfoObject& b) {
  for (const char* key : {"ProjectName", "Description", "Company", "Author", "Email", "Icon"})
    if (a.GetFieldValue(key) != b.GetFieldValue(key)) return true;
  return false;
}

}  // namespace

void TFormCredits::StoreIntoLayout() {
  if (!layout_) return;
  // Compared before the copy, as the two are equal afterwards. An OK without an edit still writes
  // the new date and history line, but does not mark the world.
  const bool edited = CredDiffers(*layout_, working_);
  *layout_ = working_;
  // The credits are saved with the layout: an edit is a change Save must
  // offer and File > Exit must ask about.
  if (edited && main_ && main_->GetCommandManager()) main_->GetCommandManager()->GetManager().SetWorldModified();
}

// close() comes last, so the answer is in place when the modal loop ends.
void TFormCredits::ButtonOkClick() {
  StoreFields();
  StoreIntoLayout();
  result_ = ResultOk;
  close();
}

// The dialog stays open. What Apply stored remains in the layout even if Cancel follows, and an OK
// afterwards adds a second history line.
void TFormCredits::ButtonApplyClick() {
  // Stored first, so the layout gets this Apply's edits and its history line.
  StoreFields();
  StoreIntoLayout();
  result_ = ResultOk;
}

void TFormCredits::ButtonCancelClick() {
  result_ = ResultCancel;
  close();
}

// Empties only the copy; the layout keeps its credits until OK or Apply stores the result.
void TFormCredits::ButtonClearClick() {
  working_.Clear();
  LoadFields();
  result_ = ResultOk;
}

void TFormCredits::Change1Click() {
  const rString current = working_.GetFieldValue("Icon");
  QString file = current.IsEmpty() ? QString() : CredQ(rUri(current).GetLocalPath());
  if (!AskIconFile(rBitmapReader::GetAllFilters() + "|All files|*.*", file)) return;
  const rUri address = rUri::FromLocalPath(CredR(file));
  // The new picture is read before the old one goes, so a file that cannot
  // be read leaves the icon as it was.
  try {
    auto fresh = std::make_shared<rIcon>(address);
    working_.ModifyFieldValue("Icon", address.GetString(), true);
    working_.SetFieldObject("Icon", std::move(fresh));
  } catch (const rMessage& message) {
    CredPost(message);
  }
  DrawIcon();
}

// The field goes from the copy only, so after Cancel the next showing has the icon back.
void TFormCredits::NoIcon1Click() {
  working_.DeleteField("Icon");
  DrawNoIcon();
}
