/*
 * Implements a modal dialog that edits a list of links, each a description and an address,
 * directly in the object handed to SetDocumentLinks. Row i of the list stands for link i and
 * nothing else ties them together, so whatever adds or removes a link must do the same to the
 * rows. The handlers look up the selected row and change the link and the row at that index, and
 * the selection handler copies the link's texts into the two fields. Until a links object is set,
 * the handlers return at once.
 */
#include "editors/rdocumentlinksedit.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "commands/rfiledialogsupport.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "simcontext/rlayoutcommands.h"
#include "simulation/functionality/rdocumentlinks.h"

namespace {

QString LinksEditText(const rString& s) { return QString::fromUtf8(s.c_str()); }
rString LinksEditString(const QString& s) { return rString(s.toUtf8().constData()); }

// The pictures of the two tool buttons: a plus and a cross.
QIcon LinksEditIcon(bool remove) {
  QPixmap pixmap(16, 16);
  // A new QPixmap holds undefined pixels, so it is made transparent before painting. The cross
  // runs between 4 and 12 on both diagonals; the strokes of the plus run from 3 to 13 and meet at
  // (8, 8).
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(remove ? QColor(160, 0, 0) : QColor(0, 110, 0), 2));
  if (remove) {
    p.drawLine(4, 4, 12, 12);
    p.drawLine(12, 4, 4, 12);
  } else {
    p.drawLine(8, 3, 8, 13);
    p.drawLine(3, 8, 13, 8);
  }
  return QIcon(pixmap);
}

}  // namespace

TFormDocumentLinksEdit::TFormDocumentLinksEdit(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormDocumentLinksEdit"));
  setWindowTitle(QString::fromUtf8(rxlt("Document Links Editor")));
  setModal(true);
  resize(271, 530);
  RunFileDialog = [](QFileDialog* dialog, QString& chosen) { return rFileDialogSupport::Run(dialog, chosen); };

  auto* toolBar = new QToolBar(this);
  toolBar->setObjectName(QStringLiteral("ToolBar1"));
  newButton_ = new QToolButton(toolBar);
  newButton_->setObjectName(QStringLiteral("ToolButton1"));
  newButton_->setToolTip(QString::fromUtf8(rxlt("New Link")));
  newButton_->setIcon(LinksEditIcon(false));
  newButton_->setAutoRaise(true);
  connect(newButton_, &QToolButton::clicked, this, [this] { miNewClick(); });
  deleteButton_ = new QToolButton(toolBar);
  deleteButton_->setObjectName(QStringLiteral("ToolButton2"));
  deleteButton_->setToolTip(QString::fromUtf8(rxlt("Delete Link")));
  deleteButton_->setIcon(LinksEditIcon(true));
  deleteButton_->setAutoRaise(true);
  connect(deleteButton_, &QToolButton::clicked, this, [this] { miDeleteClick(); });
  toolBar->addWidget(newButton_);
  toolBar->addWidget(deleteButton_);

  auto* group = new QGroupBox(QString::fromUtf8(rxlt("Links")), this);
  group->setObjectName(QStringLiteral("GroupBoxLinks"));
  list_ = new QTreeWidget(group);
  list_->setObjectName(QStringLiteral("ListViewLinks"));
  list_->setRootIsDecorated(false);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QString::fromUtf8(rxlt("Description")), QString::fromUtf8(rxlt("File"))});
  list_->setColumnWidth(0, 120);
  // Editing a row in place would change its text without reaching the link, so texts are edited in
  // the two fields instead.
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { ListViewLinksSelectItem(); });
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(list_);

  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("PopupMenuLinks"));
  QAction* miNew = popup_->addAction(QString::fromUtf8(rxlt("New")));
  miNew->setObjectName(QStringLiteral("miNew"));
  connect(miNew, &QAction::triggered, this, [this] { miNewClick(); });
  QAction* miDelete = popup_->addAction(QString::fromUtf8(rxlt("Delete")));
  miDelete->setObjectName(QStringLiteral("miDelete"));
  connect(miDelete, &QAction::triggered, this, [this] { miDeleteClick(); });
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(list_->viewport()->mapToGlobal(at)); });

  nameEdit_ = new QLineEdit(this);
  nameEdit_->setObjectName(QStringLiteral("NameEdit"));
  nameEdit_->installEventFilter(this);
  fileEdit_ = new QLineEdit(this);
  fileEdit_->setObjectName(QStringLiteral("FileEdit"));
  fileEdit_->installEventFilter(this);
  browseButton_ = new QPushButton(QStringLiteral("..."), this);
  browseButton_->setObjectName(QStringLiteral("Button1"));
  browseButton_->setFixedWidth(21);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in the
  // list could then click one of them.
  browseButton_->setAutoDefault(false);
  connect(browseButton_, &QPushButton::clicked, this, [this] { Button1Click(); });
  closeButton_ = new QPushButton(QString::fromUtf8(rxlt("Close")), this);
  closeButton_->setObjectName(QStringLiteral("ButtonClose"));
  closeButton_->setAutoDefault(false);
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);

  auto* nameRow = new QHBoxLayout;
  auto* descriptionLabel = new QLabel(QString::fromUtf8(rxlt("Description")), this);
  descriptionLabel->setObjectName(QStringLiteral("DescriptionLabel"));
  nameRow->addWidget(descriptionLabel);
  nameRow->addWidget(nameEdit_, 1);
  auto* fileRow = new QHBoxLayout;
  auto* fileLabel = new QLabel(QString::fromUtf8(rxlt("File")), this);
  fileLabel->setObjectName(QStringLiteral("FileLabel"));
  fileLabel->setMinimumWidth(descriptionLabel->sizeHint().width());
  fileRow->addWidget(fileLabel);
  fileRow->addWidget(fileEdit_, 1);
  fileRow->addWidget(browseButton_);
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(closeButton_);

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(toolBar);
  outer->addWidget(group, 1);
  outer->addLayout(nameRow);
  outer->addLayout(fileRow);
  outer->addLayout(closeRow);
}

// The list is emptied before anything else, so null leaves no rows of the former object. Rows are
// appended in link order, which sets up the rule that row index equals link index.
void TFormDocumentLinksEdit::SetDocumentLinks(rDocumentLinks* links) {
  list_->clear();
  links_ = links;
  if (!links_) return;
  for (int i = 0; i < links_->GetLinkCount(); ++i)
    new QTreeWidgetItem(list_, {LinksEditText(links_->GetLinkDescription(i)), LinksEditText(links_->GetLinkUri(i))});
}

// Works from the selection, not from the current item, which may exist without being selected. In
// single selection mode front() is the one row there can be.
int TFormDocumentLinksEdit::SelectedIndex() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

void TFormDocumentLinksEdit::miNewClick() {
  if (!links_) return;
  // The link is added before the row is selected, because setCurrentItem runs
  // ListViewLinksSelectItem, which refuses an index not below the link count. With two links
  // present the new row has index 2, and passes only since the count is already 3.
  links_->AddLink("description", "file");
  const QString description = QString::fromUtf8(rxlt("description"));
  const QString file = QString::fromUtf8(rxlt("file"));
  auto* item = new QTreeWidgetItem(list_, {description, file});
  nameEdit_->setText(description);
  fileEdit_->setText(file);
  list_->setCurrentItem(item);
}

void TFormDocumentLinksEdit::miDeleteClick() {
  if (!links_) return;
  const int index = SelectedIndex();
  if (index < 0) return;
  // One index serves both removals, so link and row go together. Taking the row out can move the
  // selection and run ListViewLinksSelectItem while there is still one row more than links; its
  // check against the link count stops an index past the end. The fields are cleared last so that
  // nothing it filled in stays behind.
  links_->RemoveLink(index);
  delete list_->takeTopLevelItem(index);
  nameEdit_->clear();
  fileEdit_->clear();
}

// Runs at each change of selection, including one that leaves nothing selected; the fields then
// keep their text. The texts are read from the link, not from the row.
void TFormDocumentLinksEdit::ListViewLinksSelectItem() {
  if (!links_) return;
  const int index = SelectedIndex();
  if (index < 0 || index >= links_->GetLinkCount()) return;
  nameEdit_->setText(LinksEditText(links_->GetLinkDescription(index)));
  fileEdit_->setText(LinksEditText(links_->GetLinkUri(index)));
}

// Key_Return is the main key and Key_Enter the one on the keypad; other keys are ignored. The text
// goes as typed, even when empty, into both the row and the link.
void TFormDocumentLinksEdit::NameEditKeyDown(int key) {
  if (!links_ || (key != Qt::Key_Return && key != Qt::Key_Enter)) return;
  const int index = SelectedIndex();
  if (index < 0) return;
  list_->topLevelItem(index)->setText(0, nameEdit_->text());
  links_->SetLinkDescription(index, LinksEditString(nameEdit_->text()));
}

// Stores the address as typed, without the check that Button1Click makes through HandBack.
void TFormDocumentLinksEdit::FileEditKeyDown(int key) {
  if (!links_ || (key != Qt::Key_Return && key != Qt::Key_Enter)) return;
  const int index = SelectedIndex();
  if (index < 0) return;
  list_->topLevelItem(index)->setText(1, fileEdit_->text());
  links_->SetLinkUri(index, LinksEditString(fileEdit_->text()));
}

void TFormDocumentLinksEdit::Button1Click() {
  if (!links_) return;
  // The index is taken before the dialog opens and stays the target, even if another row gets
  // selected meanwhile.
  const int index = SelectedIndex();
  if (index < 0) return;
  auto dialog = std::make_unique<QFileDialog>(this);
  dialog->setObjectName(QStringLiteral("OpenDialog1"));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setWindowTitle(QString::fromUtf8(rxlt("Select Document Link")));
  rFileDialogSupport::SetFilter(dialog.get(), rxlt("All Files (*.*)|*.*"), 1);
  // Without a documents folder the dialog starts where it likes.
  rFileDialogSupport::SetInitialFolder(dialog.get(), rLayoutFile::FolderOfKey("Moxel.MyDocuments").GetLocalPath());
  QString chosen;
  rUri checked;
  // An empty RunFileDialog counts as a cancelled dialog: the link, the row and the field stay as
  // they are.
  if (!RunFileDialog || !RunFileDialog(dialog.get(), chosen)) return;
  dialog.reset();
  // The address of the chosen file's local path ("#" and "%" part of its
  // names), never one that would link another file.
  if (!rFileDialogSupport::HandBack(chosen, checked)) return;
  // The list may have changed while the dialog was open.
  if (!links_ || index >= links_->GetLinkCount()) return;
  const QString uri = QString::fromUtf8(checked.GetString().c_str());
  links_->SetLinkUri(index, LinksEditString(uri));
  fileEdit_->setText(uri);
  if (QTreeWidgetItem* item = list_->topLevelItem(index)) item->setText(1, uri);
}

// Each key press in a field goes to its handler, which acts on Enter alone. Enter is swallowed
// even when no link is selected; other keys travel on to the field.
bool TFormDocumentLinksEdit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == nameEdit_) NameEditKeyDown(key);
    if (watched == fileEdit_) FileEditKeyDown(key);
    // Enter stores; it must not reach the window's default button.
    if ((watched == nameEdit_ || watched == fileEdit_) && (key == Qt::Key_Return || key == Qt::Key_Enter))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}
