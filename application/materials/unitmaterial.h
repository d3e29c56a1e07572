#pragma once
// The material editor "FormMaterial" (caption "Material Editor : <file>"):
// edits the materials of one material library file. The window owns the
// materials it lists; each shows a 32 x 32 icon drawn off-screen, and the
// current one is drawn on the preview, which the user orbits, zooms and
// pans. New materials come from eight presets scaled by a chosen colour;
// materials are copied, pasted, deleted and renamed in place, always under a
// name no other material of the table has. Closing the window reads the
// application's material library again from its three locations, so that a
// file saved into one of them reaches the material pickers and Assign
// Materials.
//
// Files: Open reads into a new table and takes it only when the file was
// read; Save offers the user's material folder ("Moxel.MaterialUri"),
// reports a write that failed and keeps the caption. Colours,
// files and bitmaps are asked through AskColour and AskFile, which tests
// replace; message boxes go through the foundation's dialog service.
//
// GUI thread only; the main window must exist when the window is made.
#include <QWidget>
#include <functional>
#include <memory>

#include "foundation/rstring.h"
#include "rt/rtqtable.h"
#include "scene/rmaterial.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSlider;
class QTimer;
class QToolButton;
class TFormMain;
class rAppContext;
class rMaterialIconRenderer;
class rMaterialPreview;

class TFormMaterial : public QWidget {
  Q_OBJECT
 public:
  // A preset row: the factors of the four colours, shininess, opacity and
  // whether it is transparent.
  struct Preset {
    const char* name;
    float ambient, diffuse, specular, emissive, shininess, opacity;
    bool transparent;
  };
  static const Preset MaterialPresets[8];

  explicit TFormMaterial(QWidget* owner = nullptr);
  ~TFormMaterial() override;

  // --- dialogs (replaced by tests) -----------------------------------------
  // A colour (class-library form, red in the low byte); false for Cancel.
  std::function<bool(unsigned& colour)> AskColour;
  // A file for opening (save false) or saving, with the dialog's title and
  // "Description|pattern" filter; false for Cancel.
  std::function<bool(bool save, const QString& title, const rString& filter, const QString& folder, QString& file)>
      AskFile;

  // --- the table --------------------------------------------------------------
  int GetMaterialCount() const { return table_.Count(); }
  rMaterial* GetMaterial(int i) const { return table_[i]; }
  rMaterial* GetCurrentMaterial() const { return current_; }
  rMaterial* GetClipboardMaterial() const { return clipboardPtr_; }
  QListWidget* ListViewMaterials() const { return list_; }
  rMaterialPreview* Preview() const { return preview_; }
  QLabel* LabelShininess() const { return labelShininess_; }
  QLabel* LabelOpacity() const { return labelOpacity_; }
  QSlider* TrackBarShininess() const { return trackShininess_; }
  QSlider* TrackBarTransparency() const { return trackOpacity_; }
  QCheckBox* CheckBoxEnvProjection() const { return checkEnv_; }
  QGroupBox* PreviewGroup() const { return groupPreview_; }
  QGroupBox* TextureGroup() const { return groupTexture_; }
  QAction* Action(const char* name) const;

  // Whether name is the name of a table material (exact comparison).
  bool NameExists(const rString& name) const;
  // The material's name made different from every table name.
  void MakeUniqueName(rMaterial* material) const;
  // The unique form of name against exists: a taken Steel becomes Steel#1,
  // Steel#2 when that is taken too; a taken Steel#x becomes Steel#(x+1).
  static rString UniqueName(const rString& name, const std::function<bool(const rString&)>& exists);
  // "28%" for position 29 of 100: the fraction is held as a 32-bit float
  // and truncated.
  static QString PercentText(int position, int maximum);

  void SetCurrentMaterial(rMaterial* material);
  // The icon of the current material (the preview camera is reset).
  QImage RenderMaterialIcon();
  void RefreshSelectedIcon();

  // --- actions -----------------------------------------------------------------
  void ActionOpenExecute();
  void ActionSaveExecute();
  void ActionCopyExecute();
  void ActionPasteExecute();
  void ActionDeleteExecute();
  void ActionClearExecute();
  // An Insert item: the preset row, then a colour.
  void InsertPresetClick(int row);
  // A colour button (1 ambient, 2 diffuse, 3 specular, 4 emissive).
  void ButtonMaterialClick(int tag);
  void ButtonTextureLoadClick();
  void ButtonTextureClearClick();
  // A rename of item to text in place.
  void ListViewMaterialsEdited(QListWidgetItem* item, const QString& text);
  // Reads the library again (what closing does).
  void FormClose();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildInsertMenus();
  void ListViewMaterialsSelectItem();
  void ListViewMaterialsEditing();
  void ListViewMaterialsEditDone();
  void TrackBarShininessChange();
  void TrackBarTransparencyChange();
  void CheckBoxEnvProjectionClick();
  QListWidgetItem* AddItem(rMaterial* m);
  void SetIcon(QListWidgetItem* item, const QImage& icon);
  void SetCaption(const QString& file);
  void ShowTexture();
  void DeleteAll();
  void ShowError(const rString& text);
  QString Folder(const char* key) const;

  TFormMain* main_ = nullptr;
  rAppContext* appContext_ = nullptr;
  rTQTable<rMaterial*> table_;
  rMaterial* current_ = nullptr;
  rMaterial clipboard_;
  rMaterial* clipboardPtr_ = nullptr;
  bool updating_ = false;
  bool labelEditing_ = false;
  std::unique_ptr<rMaterialIconRenderer> icons_;

  QListWidget* list_ = nullptr;
  rMaterialPreview* preview_ = nullptr;
  QGroupBox* groupPreview_ = nullptr;
  QGroupBox* groupTexture_ = nullptr;
  QFrame* swatches_[4] = {};
  QSlider* trackShininess_ = nullptr;
  QSlider* trackOpacity_ = nullptr;
  QLabel* labelShininess_ = nullptr;
  QLabel* labelOpacity_ = nullptr;
  QLabel* imageTexture_ = nullptr;
  QCheckBox* checkEnv_ = nullptr;
  QTimer* timerRefresh_ = nullptr;
  QMenu* insertMain_ = nullptr;
  QMenu* insertPopup_ = nullptr;
  QAction* actionOpen_ = nullptr;
  QAction* actionSave_ = nullptr;
  QAction* actionCopy_ = nullptr;
  QAction* actionPaste_ = nullptr;
  QAction* actionDelete_ = nullptr;
  QAction* actionClear_ = nullptr;
  QAction* actionClose_ = nullptr;
};
