/*
 * An editor window for a table of materials, with a list, a preview, colour and slider controls
 * and a texture box. The table owns the materials, the list items hold plain pointers to them, and
 * the current material is the one that the controls show and change, so table, list and current
 * pointer have to be altered together. Choosing a material fills the controls while a flag keeps
 * their signals from writing back; a user's change goes to the material, then to the preview and
 * the list icon. Opening a file replaces the table, saving writes it, and closing the window loads
 * the material library again.
 */
#include "materials/unitmaterial.h"

#include <QAction>
#include <QBitmap>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/unitmain.h"
#include "materials/rmaterialpreview.h"
#include "ropenglpanel.h"
#include "scene/rbitmap.h"
#include "scene/rmaterial.h"
#include "service/rbitmapreader.h"
#include "service/rmatreader.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormMaterial", TFormMaterial)

const TFormMaterial::Preset TFormMaterial::MaterialPresets[8] = {
    {"Shiny Metal", 0.3f, 0.53f, 0.6f, 0.0f, 0.27f, 0.5f, false},
    {"Normal Metal", 0.2f, 0.4f, 0.55f, 0.0f, 0.22f, 0.5f, false},
    {"Dull Metal", 0.1f, 0.39f, 0.75f, 0.0f, 0.25f, 0.5f, false},
    {"Plastic", 0.27f, 0.42f, 0.07f, 0.0f, 0.37f, 0.5f, false},
    {"Paint", 0.34f, 0.5f, 0.09f, 0.0f, 0.17f, 0.5f, false},
    {"Leather", 0.35f, 0.45f, 0.01f, 0.0f, 0.05f, 0.5f, false},
    {"Porcelain", 0.4f, 0.4f, 0.47f, 0.0f, 0.65f, 0.5f, false},
    {"Glass", 0.4f, 0.4f, 0.47f, 0.0f, 0.65f, 0.5f, true},
};

namespace {

const char* const kMatUntitled = "<Untitled>";
constexpr int kMatItemRole = Qt::UserRole + 1;

// The item keeps the address as an integer and owns nothing, so it must go before its material is
// deleted. No item, or one without the value, gives null.
rMaterial* MatItemMaterial(const QListWidgetItem* item) {
  return item ? reinterpret_cast<rMaterial*>(item->data(kMatItemRole).value<quintptr>()) : nullptr;
}

QString MatQ(const rString& s) { return QString::fromUtf8(s.c_str()); }
// A localised text with one argument.
QString MatXlt(const char* key, const QString& arg) { return QString::fromUtf8(rxlt(key, arg.toUtf8().constData())); }
rString MatR(const QString& s) { return rString(s.toUtf8().constData()); }

// "Description|pattern|..." as a file dialog's filter list.
QString MatDialogFilter(const rString& filter) {
  // Parts are taken in pairs, and an odd last one is dropped. "Bitmap|*.bmp;*.png" becomes "Bitmap
  // (*.bmp *.png)". A description that already has a parenthesis is used as it stands, since Qt
  // reads the patterns from there.
  const QStringList parts = MatQ(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    const QString patterns = parts[i + 1].split(';').join(' ');
    out << (description.contains('(') ? description : description + " (" + patterns + ")");
  }
  return out.join(";;");
}

// The caption editor of the list: tells the window when an edit starts and
// ends, and hands it the new text instead of writing it.
class rMaterialNameDelegate : public QStyledItemDelegate {
 public:
  rMaterialNameDelegate(TFormMaterial* form, QListWidget* list, std::function<void()> editing,
                        std::function<void()> done)
      : QStyledItemDelegate(list), form_(form), list_(list), editing_(std::move(editing)), done_(std::move(done)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Called before the edit field exists, so the window's shortcuts are already off when it takes
    // the keys.
    editing_();
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    // The model is not written here: the window decides whether the name is accepted and sets the
    // item's text itself.
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line) form_->ListViewMaterialsEdited(list_->item(index.row()), line->text());
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    // Runs however the edit ends, so the shortcuts also come back after an edit given up with
    // Escape, where setModelData is not called.
    QStyledItemDelegate::destroyEditor(editor, index);
    done_();
  }

 private:
  TFormMaterial* form_;
  QListWidget* list_;
  std::function<void()> editing_;
  std::function<void()> done_;
};

}  // namespace

TFormMaterial::TFormMaterial(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormMaterial");
  resize(640, 520);
  // May be null; the registration of the context further down checks for it.
  main_ = FindMainWindow(owner);
  clipboard_.SetName("#CopyMaterial");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* menuBar = new QMenuBar(this);
  menuBar->setObjectName("MainMenu1");
  layout->setMenuBar(menuBar);
  auto* toolBar = new QToolBar(this);
  toolBar->setObjectName("ToolBar1");
  layout->addWidget(toolBar);

  // Makes one action, stores it in the given member and connects it. The handler is captured by
  // value, since the connection lives longer than this constructor.
  auto action = [this](QAction*& slot, const char* name, const char* caption, const char* hint, const char* keys,
                       void (TFormMaterial::*handler)()) {
    slot = new QAction(rxlt(caption), this);
    slot->setObjectName(name);
    slot->setToolTip(rxlt(hint));
    slot->setStatusTip(rxlt(hint));
    if (keys) slot->setShortcut(QKeySequence(keys));
    // The keys act only while the focus is inside this window, so Del or Ctrl+C pressed in the
    // main window does not reach the material list. The action must be added to the window for
    // this to work.
    slot->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(slot);
    connect(slot, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  action(actionOpen_, "ActionOpen", "Open", "Open Material File for Editing", "Ctrl+O",
         &TFormMaterial::ActionOpenExecute);
  action(actionSave_, "ActionSave", "Save", "Save materials to file", "Ctrl+S", &TFormMaterial::ActionSaveExecute);
  action(actionCopy_, "ActionCopy", "Copy", "Copy material", "Ctrl+C", &TFormMaterial::ActionCopyExecute);
  action(actionPaste_, "ActionPaste", "Paste", "Paste material", "Ctrl+V", &TFormMaterial::ActionPasteExecute);
  action(actionDelete_, "ActionDelete", "Delete", "Delete material", "Del", &TFormMaterial::ActionDeleteExecute);
  action(actionClear_, "ActionClear", "Clear All", "Clear All materials", nullptr, &TFormMaterial::ActionClearExecute);
  // Made apart from the others because its target is QWidget::close, which returns bool and does
  // not fit the handler type.
  actionClose_ = new QAction(rxlt("Close"), this);
  actionClose_->setObjectName("ActionClose");
  actionClose_->setToolTip(rxlt("Close Material Editor"));
  actionClose_->setShortcut(QKeySequence("Alt+F4"));
  addAction(actionClose_);
  connect(actionClose_, &QAction::triggered, this, &QWidget::close);

  QMenu* file = menuBar->addMenu(rxlt("File"));
  file->addActions({actionOpen_, actionSave_, actionClose_});
  QMenu* edit = menuBar->addMenu(rxlt("Edit"));
  edit->addActions({actionCopy_, actionPaste_, actionDelete_, actionClear_});
  insertMain_ = menuBar->addMenu(rxlt("Insert"));
  insertMain_->setObjectName("Insert1");

  // --- materials
  auto* body = new QHBoxLayout;
  layout->addLayout(body, 1);
  auto* groupMaterials = new QGroupBox(rxlt("Materials"), this);
  groupMaterials->setObjectName("GroupBoxMaterials");
  auto* ml = new QVBoxLayout(groupMaterials);
  list_ = new QListWidget(groupMaterials);
  list_->setObjectName("ListViewMaterials");
  list_->setViewMode(QListView::ListMode);
  list_->setIconSize(QSize(rMaterialPreview::IconSize, rMaterialPreview::IconSize));
  list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::DoubleClicked);
  // The list does not take over a delegate; this one is freed because its constructor makes it a
  // child of the list.
  list_->setItemDelegate(new rMaterialNameDelegate(
      this, list_, [this] { ListViewMaterialsEditing(); }, [this] { ListViewMaterialsEditDone(); }));
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  ml->addWidget(list_);
  body->addWidget(groupMaterials, 1);
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { ListViewMaterialsSelectItem(); });

  auto* popup = new QMenu(list_);
  popup->setObjectName("PopupMenuMaterialList");
  popup->addActions({actionOpen_, actionSave_, actionCopy_, actionPaste_, actionDelete_, actionClear_});
  insertPopup_ = popup->addMenu(rxlt("Insert"));
  insertPopup_->setObjectName("Insert2");
  insertPopup_->menuAction()->setToolTip(rxlt("Create new material"));
  // For a scroll area such as the list the position is given in viewport coordinates, so the
  // viewport does the mapping.
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& at) { popup->popup(list_->viewport()->mapToGlobal(at)); });

  toolBar->addActions({actionOpen_, actionSave_, actionCopy_, actionPaste_, actionDelete_});
  auto* insertButton = new QToolButton(toolBar);
  insertButton->setObjectName("ToolButtonInsert");
  insertButton->setText(rxlt("Insert"));
  insertButton->setToolTip(rxlt("Create new material"));
  // Shares the submenu of the list's popup, so BuildInsertMenus fills two menus and serves three
  // places.
  insertButton->setMenu(insertPopup_);
  insertButton->setPopupMode(QToolButton::InstantPopup);
  toolBar->addWidget(insertButton);
  toolBar->addAction(actionClose_);

  // --- preview, properties, texture
  auto* right = new QVBoxLayout;
  body->addLayout(right, 1);
  groupPreview_ = new QGroupBox(rxlt("Preview"), this);
  groupPreview_->setObjectName("GroupBoxPreview");
  auto* pl = new QVBoxLayout(groupPreview_);
  preview_ = new rMaterialPreview(groupPreview_);
  preview_->Panel()->setMinimumSize(200, 160);
  pl->addWidget(preview_->Panel());
  right->addWidget(groupPreview_, 1);

  auto* groupProperties = new QGroupBox(rxlt("Properties"), this);
  groupProperties->setObjectName("GroupBoxProperties");
  auto* grid = new QGridLayout(groupProperties);
  // The order is shared: the index selects the swatch, the entry of the colour array in
  // SetCurrentMaterial and, through the tag, the rMaterial::Colour value in ButtonMaterialClick.
  const char* colourNames[4] = {"Ambient", "Diffuse", "Specular", "Emissive"};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(rxlt(colourNames[i]), groupProperties);
    swatches_[i] = new QFrame(groupProperties);
    swatches_[i]->setObjectName(QString("Panel") + colourNames[i]);
    swatches_[i]->setFrameShape(QFrame::Box);
    swatches_[i]->setFixedSize(40, 18);
    swatches_[i]->setAutoFillBackground(true);
    auto* button = new QPushButton("...", groupProperties);
    button->setObjectName(QString("Button") + colourNames[i]);
    button->setFixedWidth(28);
    // Tags count from 1; ButtonMaterialClick subtracts the 1 again.
    const int tag = i + 1;
    connect(button, &QPushButton::clicked, this, [this, tag] { ButtonMaterialClick(tag); });
    grid->addWidget(label, i, 0);
    grid->addWidget(swatches_[i], i, 1);
    grid->addWidget(button, i, 2);
    // The emissive colour is kept but not offered.
    if (i == 3) label->hide(), swatches_[i]->hide(), button->hide();
  }
  labelShininess_ = new QLabel(groupProperties);
  labelShininess_->setObjectName("LabelShininess");
  trackShininess_ = new QSlider(Qt::Horizontal, groupProperties);
  trackShininess_->setObjectName("TrackBarShininess");
  trackShininess_->setRange(0, 100);
  labelOpacity_ = new QLabel(groupProperties);
  labelOpacity_->setObjectName("LabelOpacity");
  trackOpacity_ = new QSlider(Qt::Horizontal, groupProperties);
  trackOpacity_->setObjectName("TrackBarTransparency");
  trackOpacity_->setRange(0, 100);
  grid->addWidget(labelShininess_, 4, 0);
  grid->addWidget(trackShininess_, 4, 1, 1, 2);
  grid->addWidget(labelOpacity_, 5, 0);
  grid->addWidget(trackOpacity_, 5, 1, 1, 2);
  right->addWidget(groupProperties);
  // valueChanged also comes when the program sets a slider, which is why the handlers look at
  // updating_. The check box below uses clicked, which only the user causes.
  connect(trackShininess_, &QSlider::valueChanged, this, [this] { TrackBarShininessChange(); });
  connect(trackOpacity_, &QSlider::valueChanged, this, [this] { TrackBarTransparencyChange(); });

  groupTexture_ = new QGroupBox(rxlt("Texture"), this);
  groupTexture_->setObjectName("GroupBoxTexture");
  auto* tl = new QHBoxLayout(groupTexture_);
  imageTexture_ = new QLabel(groupTexture_);
  imageTexture_->setObjectName("ImageTexture");
  imageTexture_->setFixedSize(64, 64);
  imageTexture_->setScaledContents(true);
  imageTexture_->setFrameShape(QFrame::Box);
  auto* load = new QPushButton(rxlt("Load"), groupTexture_);
  load->setObjectName("ButtonTextureLoad");
  auto* clear = new QPushButton(rxlt("Clear"), groupTexture_);
  clear->setObjectName("ButtonTextureClear");
  checkEnv_ = new QCheckBox(rxlt("Env. Projection"), groupTexture_);
  checkEnv_->setObjectName("CheckBoxEnvProjection");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(load);
  buttons->addWidget(clear);
  buttons->addWidget(checkEnv_);
  tl->addWidget(imageTexture_);
  tl->addLayout(buttons);
  right->addWidget(groupTexture_);
  connect(load, &QPushButton::clicked, this, [this] { ButtonTextureLoadClick(); });
  connect(clear, &QPushButton::clicked, this, [this] { ButtonTextureClearClick(); });
  connect(checkEnv_, &QCheckBox::clicked, this, [this] { CheckBoxEnvProjectionClick(); });

  timerRefresh_ = new QTimer(this);
  timerRefresh_->setObjectName("TimerRefreshImage");
  // Each start begins the second anew, so dragging a slider redraws the icon once, a second after
  // the last change, while the preview follows at once.
  timerRefresh_->setSingleShot(true);
  timerRefresh_->setInterval(1000);
  connect(timerRefresh_, &QTimer::timeout, this, [this] { RefreshSelectedIcon(); });

  appContext_ = new rAppContext(this);
  appContext_->setObjectName("rAppContext1");
  appContext_->SetRegName("Material");
  appContext_->AddSelGroup("NexFrameSelectionGroup");
  if (main_) main_->RegisterAppContext(appContext_);

  // The colour goes in as the dialog's first choice and comes out as the answer, red in the low
  // byte. On cancel it is left unchanged and the result is false.
  AskColour = [this](unsigned& colour) {
    const QColor chosen = QColorDialog::getColor(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF),
                                                 this, QString(), QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return false;
    colour = unsigned(chosen.red()) | (unsigned(chosen.green()) << 8) | (unsigned(chosen.blue()) << 16);
    return true;
  };
  // An empty path means that the dialog was cancelled.
  AskFile = [this](bool save, const QString& title, const rString& filter, const QString& folder, QString& out) {
    out = save ? QFileDialog::getSaveFileName(this, title, folder, MatDialogFilter(filter))
               : QFileDialog::getOpenFileName(this, title, folder, MatDialogFilter(filter));
    return !out.isEmpty();
  };

  // Needs both Insert menus, and the calls after it need the swatches, sliders, preview and
  // texture box, so these three come last.
  BuildInsertMenus();
  SetCurrentMaterial(nullptr);
  SetCaption(QString());
}

TFormMaterial::~TFormMaterial() {
  // The child widgets are still alive here, as QWidget deletes them after this destructor. The
  // timer and the preview therefore have to let go of the materials before DeleteAll frees them.
  timerRefresh_->stop();
  preview_->SetMaterial(nullptr);
  DeleteAll();
}

QAction* TFormMaterial::Action(const char* name) const { return findChild<QAction*>(name); }

void TFormMaterial::BuildInsertMenus() {
  // The row is the index into MaterialPresets and is captured by each entry, so both menus lead to
  // the same preset.
  for (QMenu* menu : {insertMain_, insertPopup_})
    for (int row = 0; row < 8; ++row) {
      QAction* item = menu->addAction(rxlt(MaterialPresets[row].name));
      item->setData(row);
      connect(item, &QAction::triggered, this, [this, row] { InsertPresetClick(row); });
    }
}

// ------------------------------------------------------------------ names

bool TFormMaterial::NameExists(const rString& name) const {
  // Compares whole names with the materials of the table; the clipboard copy is not in it and does
  // not count.
  for (int i = 0; i < table_.Count(); ++i)
    if (table_[i]->GetName() == name) return true;
  return false;
}

rString TFormMaterial::UniqueName(const rString& start, const std::function<bool(const rString&)>& exists) {
  // A free name comes back unchanged. If taken, "Paint" becomes "Paint#1", then "Paint#2"; "Wood
  // #7" becomes "Wood#8", as the blank before the sign is trimmed.
  rString name = start;
  // Each round makes a name the table did not hold before; the table is
  // finite, so the loop ends.
  while (exists(name)) {
    rString base;
    long n = 1;
    const int hash = name.Pos('#');
    if (hash >= 0) {
      base = name.Substring(0, hash);
      // Text without leading digits counts as 0, so "Red#x" goes on as "Red#1".
      n = std::atol(name.Substring(hash + 1).c_str()) + 1;
    } else {
      base = name;
    }
    base.Trim(" \t\n\r");
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "#%ld", n);
    name = base + buffer;
  }
  return name;
}

void TFormMaterial::MakeUniqueName(rMaterial* material) const {
  // Call this before adding the material to the table; afterwards it would find its own name and
  // number it without need.
  if (!material) return;
  material->SetName(UniqueName(material->GetName(), [this](const rString& n) { return NameExists(n); }).c_str());
}

QString TFormMaterial::PercentText(int position, int maximum) {
  // An empty range shows as 0 % instead of dividing by zero.
  const float x = maximum > 0 ? float(position) / float(maximum) : 0.0f;
  // The product is taken in double precision of the 32-bit fraction: 29 of
  // 100 is 0.28999999 and shows as 28 %.
  return QString("%1%").arg(int(double(x) * 100.0));
}

// ------------------------------------------------------------ the current one

void TFormMaterial::SetCurrentMaterial(rMaterial* m) {
  // Pointer and preview change even while updating_ is set; only the filling of the controls is
  // left out then.
  current_ = m;
  preview_->SetMaterial(m);
  if (updating_) return;
  // Setting the sliders calls their change handlers. Without the flag, merely selecting a material
  // would alter it: a shininess of 0.275 is shown as 27 and would be written back as 0.27.
  updating_ = true;
  if (!m) {
    groupPreview_->setTitle(rxlt("Preview"));
    for (QFrame* s : swatches_) {
      QPalette p = s->palette();
      p.setColor(QPalette::Window, palette().color(QPalette::Button));
      s->setPalette(p);
    }
    trackShininess_->setValue(0);
    // No material is shown as fully opaque, matching the label of 100% below.
    trackOpacity_->setValue(trackOpacity_->maximum());
    checkEnv_->setChecked(false);
    labelShininess_->setText(MatXlt("Shininess (%1)", "0%"));
    labelOpacity_->setText(MatXlt("Opacity (%1)", "100%"));
  } else {
    groupPreview_->setTitle(MatXlt("Preview : %1", MatQ(m->GetName())));
    const float* colours[4] = {m->GetAmbient(), m->GetDiffuse(), m->GetSpecular(), m->GetEmissive()};
    for (int i = 0; i < 4; ++i) {
      const unsigned c = MaterialColourToTColor(colours[i]);
      QPalette p = swatches_[i]->palette();
      p.setColor(QPalette::Window, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
      swatches_[i]->setPalette(p);
    }
    trackShininess_->setValue(int(m->GetShininess() * 100));
    // Opacity counts only with the transparency mode on. The Plastic preset stores an opacity of
    // 0.5 without the mode and shows 100, while Glass, with the mode, shows 50.
    trackOpacity_->setValue(m->GetTransparencyMode() ? int(m->GetOpacity() * 100) : 100);
    checkEnv_->setChecked(m->GetEnvironmentProjection());
    labelShininess_->setText(MatXlt("Shininess (%1)", PercentText(trackShininess_->value(), 100)));
    labelOpacity_->setText(MatXlt("Opacity (%1)", PercentText(trackOpacity_->value(), 100)));
  }
  updating_ = false;
  // Called after the flag is cleared; it sets only the title and picture of the texture box, which
  // have no handlers.
  ShowTexture();
}

void TFormMaterial::ShowTexture() {
  const rBitmap* t = current_ ? current_->GetTexture1() : nullptr;
  if (!t) {
    groupTexture_->setTitle(rxlt("Texture"));
    imageTexture_->clear();
    return;
  }
  // Where the source address has no local path, the title takes the file name from the address
  // itself.
  const QString source = MatQ(rUri(t->GetSourceUri()).GetLocalPath());
  groupTexture_->setTitle(
      MatXlt("Texture : %1", QFileInfo(source.isEmpty() ? MatQ(t->GetSourceUri()) : source).fileName()));
  // A texture without pixels still shows its name in the title, with no picture.
  if (t->IsEmpty()) {
    imageTexture_->clear();
    return;
  }
  const QImage::Format format = t->GetComponents() == 1   ? QImage::Format_Grayscale8
                                : t->GetComponents() == 3 ? QImage::Format_RGB888
                                                          : QImage::Format_RGBA8888;
  // The image refers to the bitmap's own bytes without copying them. The row size is passed
  // because QImage otherwise expects rows padded to four bytes.
  QImage image(t->GetData(), t->GetWidth(), t->GetHeight(), t->GetRowSize(), format);
  imageTexture_->setPixmap(QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB888)));
}

QImage TFormMaterial::RenderMaterialIcon() {
  // Drawing an icon starts from the initial view; the preview shows it too.
  preview_->Camera().Reset();
  // The offscreen context is made with the first icon, not at start-up.
  if (!icons_) icons_ = std::make_unique<rMaterialIconRenderer>();
  // Draws whatever current_ points to, so a caller that wants another material's icon has to set
  // current_ first. Blending keeps its default of off, so Glass looks solid in the list.
  return icons_->Render(current_);
}

void TFormMaterial::SetIcon(QListWidgetItem* item, const QImage& icon) {
  // Without a picture the item keeps the icon it had.
  if (!item || icon.isNull()) return;
  // The background (the colour of pixel (0, 0)) is left out.
  QPixmap pixmap = QPixmap::fromImage(icon);
  pixmap.setMask(QBitmap::fromImage(icon.createMaskFromColor(icon.pixel(0, 0), Qt::MaskInColor)));
  item->setIcon(QIcon(pixmap));
}

void TFormMaterial::RefreshSelectedIcon() {
  preview_->Repaint();
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  // With nothing selected, only the preview is redrawn.
  if (selected.isEmpty()) return;
  SetIcon(selected.first(), RenderMaterialIcon());
}

QListWidgetItem* TFormMaterial::AddItem(rMaterial* m) {
  // Giving the list to the constructor appends the item, in step with table_, which also grows at
  // its end.
  auto* item = new QListWidgetItem(MatQ(m->GetName()), list_);
  item->setData(kMatItemRole, QVariant::fromValue(quintptr(m)));
  // Items cannot be edited by default, and the name delegate would never be asked for an editor.
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  return item;
}

void TFormMaterial::SetCaption(const QString& file) {
  setWindowTitle(MatXlt("Material Editor : %1", file.isEmpty() ? rxlt(kMatUntitled) : file));
}

void TFormMaterial::DeleteAll() {
  // Clearing the list can change the selection; the flag keeps ListViewMaterialsSelectItem from
  // picking up a material about to be deleted. The earlier value is put back in case the caller
  // had set it.
  const bool was = updating_;
  updating_ = true;
  list_->clear();
  updating_ = was;
  // The table holds plain pointers, so each material is deleted by hand before the table is
  // emptied.
  for (int i = 0; i < table_.Count(); ++i) delete table_[i];
  table_.Clear();
  // The controls still show the old values after this, so the callers in the window follow with
  // SetCurrentMaterial.
  current_ = nullptr;
  preview_->SetMaterial(nullptr);
}

void TFormMaterial::ShowError(const rString& text) { dIzuzDialog::GetGlobal()->Message(text.c_str(), 0, 1); }

QString TFormMaterial::Folder(const char* key) const {
  const rString uri = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), key);
  return MatQ(rUri(uri).GetLocalPath());
}

// ------------------------------------------------------------------ actions

void TFormMaterial::ActionOpenExecute() {
  QString file;
  // An unset AskFile is treated like a cancelled dialog.
  if (!AskFile ||
      !AskFile(false, rxlt("Open Material File"), "3D Studio (*.3ds)|*.3ds", Folder("Moxel.MaterialUri"), file))
    return;
  // A new table: the one shown stays as it is unless the file was read.
  rTQTable<rMaterial*> read;
  rString error;
  if (rMatReader::ReadMatToList(rUri::FromLocalPath(MatR(file)), read, &error) != rMatReader::FileOk) {
    ShowError(rxlt("Material Editor: cannot open %1: %2", MatR(file).c_str(), error.c_str()));
    return;
  }
  // Only now, with the file read, do the old materials go; table_ then takes the new pointers and
  // their ownership.
  DeleteAll();
  table_ = read;
  updating_ = true;
  for (int i = 0; i < table_.Count(); ++i) {
    QListWidgetItem* item = AddItem(table_[i]);
    // RenderMaterialIcon draws current_, so it walks along with the loop.
    current_ = table_[i];
    SetIcon(item, RenderMaterialIcon());
  }
  updating_ = false;
  if (table_.Count() == 0) {
    // A file that holds no materials leaves the window as if new, with the untitled caption.
    list_->clearSelection();
    SetCurrentMaterial(nullptr);
    SetCaption(QString());
  } else {
    list_->setCurrentRow(0);
    // Set directly as well, so the result does not depend on whether the row change gave a
    // selection signal.
    SetCurrentMaterial(MatItemMaterial(list_->item(0)));
    SetCaption(file);
  }
  preview_->Repaint();
}

void TFormMaterial::ActionSaveExecute() {
  if (table_.Count() == 0) return;
  // Looked up before the dialog opens, so the user is not asked for a file that nothing could
  // write.
  rMatReader* writer = rMatReader::FindWriter(nullptr, "r3dsmat");
  if (!writer) return;
  QString file;
  if (!AskFile ||
      !AskFile(true, rxlt("Save Material File"), "3D Studio (*.3ds) |*.3ds", Folder("Moxel.MaterialUri"), file))
    return;
  // "steel" becomes "steel.3ds", while "steel.old" keeps its ending.
  if (QFileInfo(file).suffix().isEmpty()) file += ".3ds";
  rString error;
  if (rMatReader::WriteMatFromList(rUri::FromLocalPath(MatR(file)), table_, writer, &error) != rMatReader::FileOk) {
    // The caption keeps the file the materials last came from or went to.
    ShowError(rxlt("Material Editor: cannot save %1: %2", MatR(file).c_str(), error.c_str()));
    return;
  }
  SetCaption(file);
}

void TFormMaterial::ActionClearExecute() {
  // The clipboard copy is a separate material and survives this, so Paste still works on the
  // emptied table.
  DeleteAll();
  SetCurrentMaterial(nullptr);
  preview_->Repaint();
  SetCaption(QString());
}

void TFormMaterial::ActionDeleteExecute() {
  rMaterial* m = current_;
  if (!m) return;
  for (int i = 0; i < list_->count(); ++i)
    if (MatItemMaterial(list_->item(i)) == m) {
      // Taking an item out moves the selection to a neighbour; the flag keeps that one from
      // becoming current in the middle of the deletion.
      const bool was = updating_;
      updating_ = true;
      // takeItem hands the item to the caller, who has to delete it.
      delete list_->takeItem(i);
      updating_ = was;
      break;
    }
  // The item and the table entry go before the material, so neither is left pointing at freed
  // memory.
  table_.RemoveAt(table_.Find(m));
  delete m;
  // The neighbour chosen by the list is deselected, so that no row looks chosen while there is no
  // current material. The selection handler returns at once on an empty selection.
  list_->clearSelection();
  SetCurrentMaterial(nullptr);
  preview_->Repaint();
}

void TFormMaterial::ActionCopyExecute() {
  if (current_) {
    // Copied by value: changing or deleting the original later does not alter what Paste inserts.
    // Copying with no current material empties the clipboard.
    clipboard_ = *current_;
    clipboardPtr_ = &clipboard_;
  } else {
    clipboardPtr_ = nullptr;
  }
}

void TFormMaterial::ActionPasteExecute() {
  if (!clipboardPtr_) return;
  auto* m = new rMaterial(*clipboardPtr_);
  // The first paste of "Paint" is named "Copy of Paint", the second "Copy of Paint#1".
  m->SetName((rString("Copy of ") + clipboardPtr_->GetName()).c_str());
  MakeUniqueName(m);
  // Set early because the icon below is drawn from current_.
  current_ = m;
  table_.Add(m);
  QListWidgetItem* item = AddItem(m);
  SetIcon(item, RenderMaterialIcon());
  list_->setCurrentItem(item);
  SetCurrentMaterial(m);
}

void TFormMaterial::InsertPresetClick(int row) {
  if (row < 0 || row > 7) return;
  // Medium grey is the dialog's first choice. Cancelling leaves before anything is created.
  unsigned colour = 128 | (128 << 8) | (128 << 16);
  if (!AskColour || !AskColour(colour)) return;
  const Preset& p = MaterialPresets[row];
  auto* m = new rMaterial(rxlt(p.name));
  MakeUniqueName(m);
  float c[4];
  TColorToMaterialColour(colour, c);
  // The preset scales the chosen colour: grey 128 is 0.502, so Shiny Metal gets ambient 0.3 *
  // 0.502 = 0.151 and diffuse 0.53 * 0.502 = 0.266 in each channel.
  m->SetAmbient(c[0] * p.ambient, c[1] * p.ambient, c[2] * p.ambient, 1.0f);
  m->SetDiffuse(c[0] * p.diffuse, c[1] * p.diffuse, c[2] * p.diffuse, 1.0f);
  m->SetSpecular(c[0] * p.specular, c[1] * p.specular, c[2] * p.specular, 1.0f);
  m->SetEmissive(c[0] * p.emissive, c[1] * p.emissive, c[2] * p.emissive, 1.0f);
  m->SetShininess(p.shininess);
  m->SetOpacity(p.opacity);
  // Every preset stores an opacity, but only Glass also turns transparency on.
  if (p.transparent) {
    m->SetTransparencyMode(1);
    m->SetTransparent(true);
  }
  table_.Add(m);
  QListWidgetItem* item = AddItem(m);
  SetCurrentMaterial(m);
  SetIcon(item, RenderMaterialIcon());
  preview_->Repaint();
}

void TFormMaterial::ListViewMaterialsSelectItem() {
  if (updating_) return;
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  // An emptied selection leaves the current material as it is; the callers that clear the
  // selection set it themselves.
  if (selected.isEmpty()) return;
  if (rMaterial* m = MatItemMaterial(selected.first())) SetCurrentMaterial(m);
  preview_->Repaint();
}

void TFormMaterial::ListViewMaterialsEditing() {
  labelEditing_ = true;
  // The keys act in the edit field while a caption is edited.
  for (QAction* a : {actionDelete_, actionCopy_, actionPaste_}) a->setShortcut(QKeySequence());
}

void TFormMaterial::ListViewMaterialsEditDone() {
  labelEditing_ = false;
  // These must stay the same keys as the constructor assigns. After an accepted edit this runs
  // twice, from ListViewMaterialsEdited and from the delegate, and sets the same values both
  // times.
  actionDelete_->setShortcut(QKeySequence("Del"));
  actionCopy_->setShortcut(QKeySequence("Ctrl+C"));
  actionPaste_->setShortcut(QKeySequence("Ctrl+V"));
}

void TFormMaterial::ListViewMaterialsEdited(QListWidgetItem* item, const QString& text) {
  if (rMaterial* m = MatItemMaterial(item)) {
    const rString name = MatR(text);
    // The edited material's own name counts as taken too.
    if (NameExists(name)) {
      // Puts back the name the material still has, since the delegate wrote nothing to the list.
      item->setText(MatQ(m->GetName()));
      dIzuzDialog::GetGlobal()->Message(rxlt("Material Name exists. Original name restored"), 0, 1);
    } else {
      m->SetName(name.c_str());
      item->setText(text);
      groupPreview_->setTitle(MatXlt("Preview : %1", text));
    }
  }
  ListViewMaterialsEditDone();
}

void TFormMaterial::ButtonMaterialClick(int tag) {
  // Tag 4, the emissive colour, is accepted although its button is hidden.
  if (tag < 1 || tag > 4 || !current_) return;
  const auto slot = rMaterial::Colour(tag - 1);
  unsigned colour = MaterialColourToTColor(current_->GetColour(slot));
  if (!AskColour || !AskColour(colour)) return;
  float c[4];
  TColorToMaterialColour(colour, c);
  // The diffuse alpha is the opacity; a new diffuse colour keeps it.
  const float alpha = slot == rMaterial::Diffuse ? current_->GetDiffuse()[3] : 1.0f;
  current_->SetColour(slot, c[0], c[1], c[2], alpha);
  // Selecting the same material again brings the swatches up to date.
  SetCurrentMaterial(current_);
  RefreshSelectedIcon();
}

void TFormMaterial::TrackBarShininessChange() {
  const int position = trackShininess_->value();
  labelShininess_->setText(MatXlt("Shininess (%1)", PercentText(position, trackShininess_->maximum())));
  // The label follows the slider in any case; only a user's move goes on to the material.
  if (!current_ || updating_) return;
  current_->SetShininess(float(position) / float(trackShininess_->maximum()));
  preview_->Repaint();
  // Restarts the wait while the slider is still moving.
  timerRefresh_->start();
}

void TFormMaterial::TrackBarTransparencyChange() {
  const int position = trackOpacity_->value();
  labelOpacity_->setText(MatXlt("Opacity (%1)", PercentText(position, trackOpacity_->maximum())));
  if (!current_ || updating_) return;
  current_->SetOpacity(float(position) / float(trackOpacity_->maximum()));
  // Position 100 turns transparency off and anything below turns it on: 99 stores 0.99 with mode
  // 1. SetCurrentMaterial reads it back by the same rule.
  const bool transparent = position < trackOpacity_->maximum();
  current_->SetTransparencyMode(transparent ? 1 : 0);
  current_->SetTransparent(transparent);
  preview_->Repaint();
  timerRefresh_->start();
}

void TFormMaterial::CheckBoxEnvProjectionClick() {
  if (!current_ || updating_) return;
  current_->SetEnvironmentProjection(checkEnv_->isChecked());
  // A click is a single change, so the icon is drawn at once instead of waiting for the timer as
  // the sliders do.
  RefreshSelectedIcon();
}

void TFormMaterial::ButtonTextureLoadClick() {
  if (!current_) return;
  QString file;
  if (!AskFile || !AskFile(false, rxlt("Open Bitmap"), rBitmapReader::GetAllFilters(), Folder("Moxel.BitmapUri"), file))
    return;
  // Shared with every material that uses the same file, and freed with the
  // last of them.
  current_->ShareTexture1(rBitmapReader::ReadTexture(rUri::FromLocalPath(MatR(file))));
  // Goes through ShowTexture, which renews the title and the small picture.
  SetCurrentMaterial(current_);
  RefreshSelectedIcon();
}

void TFormMaterial::ButtonTextureClearClick() {
  if (!current_) return;
  current_->SetTexture1(nullptr);
  SetCurrentMaterial(current_);
  RefreshSelectedIcon();
}

// ------------------------------------------------------------------ closing

void TFormMaterial::FormClose() {
  rEnvironment* env = rEnvironment::GetGlobal();
  // The library is loaded from these three places each time the window closes, whether or not
  // anything was saved.
  const rString system = rEnvironment::GetValue<rStoreString>(env, "Moxel.SystemMaterialUri");
  const rString material = rEnvironment::GetValue<rStoreString>(env, "Moxel.MaterialUri");
  const rString legacy = rEnvironment::GetValue<rStoreString>(env, "Moxel.LegacyMaterialUri");
  // What the files held before is dropped first, so that a material deleted
  // or renamed in a file goes; the program's own materials (the colours set
  // at start) and those made by name stay.
  rMatReader::InitLibrary(system.c_str(), material.c_str(), legacy.c_str(), true, true);
}

void TFormMaterial::closeEvent(QCloseEvent* event) {
  // A pending icon refresh is dropped, so no icon is drawn for a window that has closed.
  timerRefresh_->stop();
  FormClose();
  QWidget::closeEvent(event);
}
