#pragma once
// The parameters of one component on tabs, one tab per category.
//
// Categories come from the names: "Motion::MaxSpeed" belongs to the
// category "Motion" and is shown there as "MaxSpeed"; a name without "::"
// belongs to the first category, "General", which always exists and always
// comes first. The others follow in the order in which the component's
// variable space meets their first variable. A variable is shown only with
// flag 4 (rVariable::Visible) and without flag 512 (NotListed); a name with
// "::" that holds "__HIDE__" anywhere is never shown ("__HIDE__Speed"
// without "::" is). Within a tab the rows are ordered as the property
// panel's: by (name, group) through an rTMap.
//
// The first tab also carries two rows of its own above the parameters: the
// component's name and its material (rCurrentResourceEdit and
// rMaterialComboBox).
//
// Enabling (CheckFlags): an editor is enabled while the simulation runs
// only with flag 32, while the component is connected only with flag 16,
// while it is not connected only with flag 8, and a contained component
// disables every editor with flag 64. Connected is taken from the shown
// component's connected interfaces at association and again at every dock
// and undock of the plug-and-play command, whichever components those
// concern.
//
// Rows: every row is 4 pixels in from the sides and as wide as the control
// less 8; the first starts at 28, below the tab strip. Column widths are
// computed per tab from the rows' MinNameWidth and MinValueWidth and held
// between 20 and 256. The control's height follows the selected tab: its
// rows plus 32; OnSizeChanged tells the owner.
//
// Every association and every variable added to or taken from the
// component's space rebuilds all categories, tabs and editors. Editors let
// go of are unbound and hidden at once and deleted from the event loop, so
// an edit may take the control apart from inside the editor's own events.
// A variable's setup change that renames it into another category moves
// its editor to that category's tab (made when missing); a tab other than
// "General" that loses its last editor goes.
//
// Events are std::function members called with a sender: OnValueChanged
// with the editor whose edit was written, OnChangeRequest with the control,
// OnSizeChanged with the control. GUI thread only.
#include <QFrame>
#include <functional>

#include "editors/rpropertypanel.h"
#include "foundation/rstring.h"
#include "rt/rtqtable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtsorted.h"
#include "scene/rcmdevent.h"

class Kinetra;
class QTabBar;
class rCommander;
class rCurrentResourceEdit;
class rMaterialComboBox;
class rSetResourceMaterialCommand;
class rSimContext;
class rSimResource;
class rSimResourceSelection;
class rVariable;
class rVariableEdit;
class rVariableSpace;

class rPropertyTabControl : public QFrame {
  Q_OBJECT
public:
  using NotifyEvent = std::function<void(QObject* sender)>;

  // The key of a row: the displayed name and the group (-1 none), ordered
  // and compared as the property panel's rows.
  using var_name = rPropertyPanel::Entry;
  // A row: the variable as the space lists it and its editor (null until
  // the tabs are set up, or when no editor fits).
  struct var_entry {
    rVariable* variable = nullptr;
    rVariableEdit* editor = nullptr;
    bool operator==(const var_entry& o) const { return variable == o.variable && editor == o.editor; }
  };
  struct var_category {
    rString name;
    int tabIndex = -1;
    rTMap<var_entry, var_name> entries;
  };

  // Layout constants, in pixels.
  static constexpr int RowsTop = 28;
  static constexpr int RowInset = 4;
  static constexpr int MinColumnWidth = 20;
  static constexpr int MaxColumnWidth = 256;

  explicit rPropertyTabControl(QWidget* owner = nullptr);
  ~rPropertyTabControl() override;

  // Shows the parameters of component (none empties the control).
  void Associate(rSimResource* component);
  rSimResource* GetResource() const;

  void SetupCategories();
  void SetupTabs();
  void CalculateSizes();
  void CheckFlags();
  // Writes every editor's pending edit.
  void ApplyChanges();

  // The category of that name, or -1 (also for an empty name).
  int FindCategory(const rString& name) const;
  int CategoryCount() const { return categories_.Count(); }
  const var_category& Category(int i) const { return categories_[i]; }
  // The category shown on the selected tab, or -1.
  int SelectedCategory() const;
  // The tab strip (its tabs are the categories in order).
  QTabBar* GetTabBar() const { return tabs_; }
  // Selects the tab (which lays it out).
  void SelectTab(int index);
  // The editor of the row that lists variable, or null.
  rVariableEdit* FindEditor(const rVariable* variable) const;

  // The rows of tab 0 above the parameters.
  rCurrentResourceEdit* GetNameEdit() const { return nameEdit_; }
  rMaterialComboBox* GetMaterialPicker() const { return materialPicker_; }
  // The material of the shown component's class (its apply-material
  // attribute), selected in the picker; "" without one.
  void FindCurrentMaterialName();
  const rString& GetCurrentMaterialName() const { return currentMaterialName_; }
  // The user picked a material: "simSetResourceMaterial" applies it to the
  // selected components ("*NULL*" takes it away).
  void OnMaterialChanged(QObject* sender);

  // The variable an editor is bound to; null for anything that is not an
  // editor.
  rVariable* GetVariableFromControl(QObject* control) const;
  // Enables or disables control when it is an editor.
  void SetEnabled(QWidget* control, bool on);

  // A tab was selected: lays its rows out and raises OnSizeChanged.
  void Change();

  // The component's space gained or is losing variable.
  void OnVarSpaceChanged(rVariableSpace* space, rVariable* variable, bool added);
  void OnVariableValueChanged(QObject* sender);
  void OnVariableSetupChanged(QObject* sender);
  void OnVariableChangeRequest(QObject* sender);
  void OnDock(rSimResourceSelection* selection);
  void OnUnDock(rSimResourceSelection* selection);
  void OnSimulationStartStop(Kinetra* simulation, bool running);

  bool IsSimulating() const { return simulating_; }
  bool IsConnected() const { return connected_; }

  rCommander* GetCommandManager() const { return commandManager_; }
  // Given to editors made from now on.
  void SetCommandManager(rCommander* commander);
  rSimContext* GetSimContext() const { return simContext_; }
  // Follows the context's run state and its plug-and-play docks.
  void SetSimContext(rSimContext* context);
  bool GetUseApplyCancel() const { return useApplyCancel_; }
  void SetUseApplyCancel(bool on);

  NotifyEvent OnValueChanged;
  NotifyEvent OnSizeChanged;
  NotifyEvent OnChangeRequest;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // The rows of tab 0 that are not editors (name and material).
  QList<QWidget*> HeaderRows() const;
  // The name and material rows show the component as it is now.
  void RefreshHeaderRows();
  void Rebuild(const rVariable* leaving);
  void SetupCategoriesExcept(const rVariable* leaving);
  void DisposeEditors();
  void Dispose(rVariableEdit* editor);
  bool FindEditorEntry(const QObject* editor, int& category, int& entry) const;
  // Calls fn for each editor of the tabs that is still held when its turn
  // comes.
  void ForEachHeldEditor(const std::function<void(rVariableEdit*)>& fn);
  int AppendCategory(const rString& name);
  void Raise(const NotifyEvent& event, QObject* sender);

  QTabBar* tabs_ = nullptr;
  rCurrentResourceEdit* nameEdit_ = nullptr;
  rMaterialComboBox* materialPicker_ = nullptr;
  rTSmartPtr<rSimResource> resource_;
  // Not owned: the command that applied a material last.
  rSetResourceMaterialCommand* materialCommand_ = nullptr;
  rEventClient simulationLinks_;
  rEventClient spaceLinks_;
  rTQTable<var_category> categories_;
  rString currentMaterialName_;
  rEventClient plugPlayLinks_;
  bool useApplyCancel_ = false;
  rCommander* commandManager_ = nullptr;
  rSimContext* simContext_ = nullptr;
  bool simulating_ = false;
  bool connected_ = false;
  bool laying_ = false;
};

// One tab per component, showing the parameters of the component on the
// selected tab in an inner rPropertyTabControl below the strip. The
// components are not owned; the owner removes one (or clears) before it
// dies. The inner control's OnValueChanged is re-raised with the editor as
// sender.
class rResourceTabControl : public QFrame {
  Q_OBJECT
public:
  using NotifyEvent = std::function<void(QObject* sender)>;

  explicit rResourceTabControl(QWidget* owner = nullptr);
  ~rResourceTabControl() override;

  // -1 for none; the index of a component already present; else appends
  // it with a tab named after it and answers the new tab's index.
  int AddResource(rSimResource* component);
  // -1 when absent; else removes it and its tab and answers its old index.
  int RemoveResource(rSimResource* component);
  // Forgets every component and shows none.
  void Clear();
  // Selects the tab and shows its component (nothing outside the list).
  void SetIndex(int index);
  int FindResourceIndex(const rSimResource* component) const;
  void SetIndexByResource(rSimResource* component);
  int ResourceCount() const { return resources_.Count(); }
  rSimResource* ResourceAt(int i) const { return resources_[i]; }
  // A tab was selected.
  void Change();

  QTabBar* GetTabBar() const { return tabs_; }
  rPropertyTabControl* GetPropertyTabControl() const { return inner_; }

  NotifyEvent OnValueChanged;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void OnVariableValueChanged(QObject* sender);
  void LayoutInner();

  QTabBar* tabs_ = nullptr;
  rPropertyTabControl* inner_ = nullptr;
  rTQTable<rSimResource*> resources_{8};
  bool changing_ = false;
};
