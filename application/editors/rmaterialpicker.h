#pragma once
// Two label-and-value rows that stand beside the variable editors and share
// their column protocol (MinNameWidth and MinValueWidth to read, NameWidth
// and ValueWidth to set), each 21 pixels high:
//
// rMaterialComboBox     the material picker: a label ("Material") and a
//                       drop-down list of the material library's materials,
//                       each drawn with a small shaded ball in its colours.
//                       "*NULL*" (no material) is always the first entry.
// rCurrentResourceEdit  the component name edit: a label (" Name") and a
//                       field that shows the name of the one selected
//                       component and renames it.
//
// Using the picker:
//   auto* picker = new rMaterialComboBox(parent);
//   picker->SetShowSystemMaterials(true);      // reloads; LoadMaterials
//                                              // alone refills the list
//   picker->SetCurrentMaterialName("Steel");   // no event raised
//   picker->OnMaterialChanged = [](QObject* sender) { ... };  // user pick
//   rMaterial* m = picker->GetCurrentMaterial();  // null for "*NULL*"
// The list holds the library as it was at the last LoadMaterials: names
// beginning with "#" and materials the library marks as unlisted are left
// out; with ShowSystemMaterialsOnly only system materials follow "*NULL*".
//
// Using the name edit:
//   auto* name = new rCurrentResourceEdit(parent);
//   name->SetCommandManager(commander);  // follows the component selection
//   name->Refresh();                     // shows the selection as it is now
// With exactly one component selected the field shows its name and is
// enabled; otherwise it is empty and disabled. Enter or leaving the field
// sets the component's name to the text (an empty one too) and runs
// "simCheckResourceNames" on it, so a name another component holds comes
// back numbered ("Robot #2"); the field then shows the name as it ended.
// The name left as it is is checked too; the layout is marked changed only
// when the name ended different.
//
// Notify events are plain std::function members called with the row as
// sender; an unassigned one is skipped. GUI thread only.
#include <QFrame>
#include <functional>

#include "foundation/rstring.h"
#include "rt/rtqtable.h"
#include "scene/rcmdevent.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QRect;
class rCommander;
class rMaterial;
class rSelection;
class rSimNode;
class rSimResourceSelection;

class rMaterialComboBox : public QFrame {
  Q_OBJECT
public:
  using NotifyEvent = std::function<void(QObject* sender)>;
  // A colour as 0x00BBGGRR: red in bits 0-7, green 8-15, blue 16-23.
  using TColor = unsigned int;

  // What one list entry shows.
  struct samplecolor {
    rString name;
    TColor diffuse = 0xFFFFFF;
    TColor specular = 0xFFFFFF;
    TColor ambient = 0xFFFFFF;
    double shininess = 0.0;  // the specular exponent
  };

  explicit rMaterialComboBox(QWidget* owner = nullptr);
  ~rMaterialComboBox() override;

  QLabel* GetLabel() const { return label_; }
  QComboBox* GetComboBox() const { return box_; }

  // Refills the list from the material library, "*NULL*" first and
  // selected.
  void LoadMaterials();
  // Empties the list, "*NULL*" too (a row with nothing to pick for).
  void ClearMaterials();
  int GetSampleCount() const { return samples_.Count(); }
  // Entry i of the list (i below GetSampleCount).
  const samplecolor& GetSample(int i) const { return samples_[i]; }

  // The library's material of the selected entry; null for "*NULL*" or no
  // entry.
  rMaterial* GetCurrentMaterial() const;
  // Select the entry of that material ("*NULL*" for none) or name; a name
  // that is not listed leaves the selection. Neither raises
  // OnMaterialChanged.
  void SetCurrentMaterial(rMaterial* material);
  void SetCurrentMaterialName(const char* name);

  bool GetShowSystemMaterialsOnly() const { return systemOnly_; }
  // Stores the choice and reloads, also when it is unchanged.
  void SetShowSystemMaterials(bool on);

  QString GetCaption() const;
  void SetCaption(const QString& text);

  int GetMinNameWidth() const { return minNameWidth_; }
  int GetMinValueWidth() const { return minValueWidth_; }
  // The label's width + 8; setting w gives the label w - 8.
  int GetNameWidth() const { return labelWidth_ + 8; }
  void SetNameWidth(int width);
  int GetValueWidth() const;
  void SetValueWidth(int width);
  void CalcWidths();

  // 0x00BBGGRR of a colour of floats 0 to 1; each channel is the product
  // with 255 truncated and held to 0…255 (not a number gives 0).
  static TColor MaterialTColor(float red, float green, float blue);
  // Channel-wise sum, each channel saturating at 255.
  static TColor colorSum(TColor a, TColor b);

  // The user picked an entry: raises OnMaterialChanged.
  void ComboBoxChange();
  // Draws entry index (its swatch and name) into rect; selected fills with
  // the selection colour. Nothing for an index outside the list.
  void OnDrawItem(QPainter* painter, int index, const QRect& rect, bool selected);

  NotifyEvent OnMaterialChanged;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void Layout();
  void Select(int index);

  QLabel* label_;
  QComboBox* box_;
  rTQTable<samplecolor> samples_;
  bool systemOnly_ = false;
  bool updating_ = false;
  int labelWidth_ = 0;
  int valueWidth_ = 0;
  int minNameWidth_ = 8;
  int minValueWidth_ = 8;
};

class rCurrentResourceEdit : public QFrame {
  Q_OBJECT
public:
  explicit rCurrentResourceEdit(QWidget* owner = nullptr);
  ~rCurrentResourceEdit() override;

  QLabel* GetLabel() const { return label_; }
  QLineEdit* GetEdit() const { return edit_; }
  // The component shown (not owned); null unless exactly one is selected.
  rSimNode* GetResource() const { return resource_; }

  // Follows the component selection of the commander's selection pool
  // (none follows nothing).
  void SetCommandManager(rCommander* commander);
  rCommander* GetCommandManager() const { return commander_; }
  // Shows the selection as it is now; the argument is not read.
  int NotifySelectionChanged(rSelection* selection);
  void Refresh() { NotifySelectionChanged(nullptr); }

  // Enter renames; so does leaving the field.
  void EditKeyPress();
  void EditExit();

  int GetMinNameWidth() const { return minNameWidth_; }
  int GetMinValueWidth() const { return minValueWidth_; }
  int GetNameWidth() const { return labelWidth_ + 8; }
  void SetNameWidth(int width);
  int GetValueWidth() const;
  void SetValueWidth(int width);
  void CalcWidths();

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Layout();

  QLabel* label_;
  QLineEdit* edit_;
  rCommander* commander_ = nullptr;
  rSimResourceSelection* selection_ = nullptr;
  rEventClient client_;
  rSimNode* resource_ = nullptr;
  int labelWidth_ = 0;
  int valueWidth_ = 0;
  int minNameWidth_ = 8;
  int minValueWidth_ = 8;
};
