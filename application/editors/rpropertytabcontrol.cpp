/*
 * Shows a component's variables as tabs of editor rows, one tab per name prefix, and adds a strip
 * of components that share one such set of tabs. Associate and Rebuild run the same chain: the
 * variables are sorted into categories, SetupTabs makes the tabs and editors, Change shows the
 * selected tab's rows and, given a simulation context, CheckFlags enables them. The category list
 * is the shared state, and its tabIndex values tie it to the tab bar. Signals of the bar are held
 * back while tabs are altered, so Change never runs on half-built categories. rResourceTabControl
 * passes the chosen component to its inner control's Associate.
 */
#include "editors/rpropertytabcontrol.h"

#include <functional>

#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <algorithm>
#include <vector>

#include "commands/rcommander.h"
#include "editors/rmaterialpicker.h"
#include "editors/rvariableedit.h"
#include "foundation/rdialog.h"
#include "foundation/rexception.h"
#include "local/rxlt.h"
#include "rt/rtcmdevent.h"
#include "scene/rproxyvariable.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsetresourcematerialcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimattributeloader.h"
#include "simulation/resource/rsimresource.h"

namespace {

const char kCategorySeparator[] = "::";
const char kHiddenMark[] = "__HIDE__";

}  // namespace

rPropertyTabControl::rPropertyTabControl(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  setLineWidth(0);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName("Tabs");
  tabs_->setExpanding(false);
  tabs_->setDrawBase(true);
  // The bar ends 2 pixels above RowsTop, where the first row begins.
  tabs_->setGeometry(0, 0, width(), RowsTop - 2);
  // A tab picked by the user leads to Change; while laying_ is set the signal is ignored.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int) {
    if (!laying_) Change();
  });
  nameEdit_ = new rCurrentResourceEdit(this);
  nameEdit_->setObjectName("CurrentResourceEdit");
  nameEdit_->hide();
  materialPicker_ = new rMaterialComboBox(this);
  materialPicker_->setObjectName("MaterialComboBox");
  materialPicker_->hide();
  QWidget::setTabOrder(nameEdit_, materialPicker_);
  materialPicker_->OnMaterialChanged = [this](QObject* sender) { OnMaterialChanged(sender); };
  materialPicker_->SetShowSystemMaterials(true);
}

rPropertyTabControl::~rPropertyTabControl() {
  // All three event sources are cut first, so neither the space, the simulation nor a dock can
  // reach a handler while the categories are emptied.
  spaceLinks_.DisconnectAll();
  simulationLinks_.DisconnectAll();
  plugPlayLinks_.DisconnectAll();
  // The editors go with the children; none may hear its variable while the
  // control is half gone.
  for (int c = 0; c < categories_.Count(); ++c) {
    var_category& cat = categories_[c];
    for (int i = 0; i < cat.entries.Count(); ++i)
      if (rVariableEdit* e = cat.entries.At(i).value.editor) {
        e->OnEdited = nullptr;
        e->OnSetupChanged = nullptr;
        e->OnChangeRequest = nullptr;
        e->Associate(nullptr);
      }
    cat.entries.Clear();
  }
  categories_.Clear();
}

rSimResource* rPropertyTabControl::GetResource() const { return resource_.Get(); }

// The order here is the order on screen: Change stacks these rows above the variables of the first
// tab.
QList<QWidget*> rPropertyTabControl::HeaderRows() const { return {nameEdit_, materialPicker_}; }

void rPropertyTabControl::RefreshHeaderRows() {
  nameEdit_->Refresh();
  materialPicker_->LoadMaterials();
  // The name from the component's attribute goes in first; once a material command has been used,
  // its name replaces it below.
  FindCurrentMaterialName();
  // The command's name is the selection's as it was when the command last
  // ran: asked afresh, so another component never shows the last pick.
  if (materialCommand_) {
    materialCommand_->UpdateCurrentMaterialName();
    materialPicker_->SetCurrentMaterialName(materialCommand_->GetCurrentMaterialName());
  }
}

void rPropertyTabControl::FindCurrentMaterialName() {
  // Cleared first, so a missing component, a missing attribute and an attribute without a name all
  // leave it empty.
  currentMaterialName_ = "";
  rSimResource* component = resource_.Get();
  if (!component) return;
  if (auto* attribute = dynamic_cast<rSimApplyMaterialAttribute*>(component->FindAttributeType("rSimApplyMaterialAttribute"))) {
    const char* name = attribute->GetMaterialName();
    currentMaterialName_ = name ? name : "";
    materialPicker_->SetCurrentMaterialName(currentMaterialName_.c_str());
  }
}

void rPropertyTabControl::OnMaterialChanged(QObject*) {
  if (!commandManager_) return;
  auto* command = dynamic_cast<rSetResourceMaterialCommand*>(commandManager_->GetCommand("simSetResourceMaterial"));
  if (!command) return;
  // Kept for RefreshHeaderRows, and stored before the call so that a refresh during ApplyMaterial
  // already finds it.
  materialCommand_ = command;
  command->ApplyMaterial(materialPicker_->GetCurrentMaterial());
}

// --- association ---------------------------------------------------------------

void rPropertyTabControl::Associate(rSimResource* component) {
  resource_ = component;
  // Ends the subscription to the previous component's space, whose changes would otherwise still
  // rebuild these tabs.
  spaceLinks_.DisconnectAll();
  connected_ = false;
  if (component) {
    Connect(component->GetVariableSpace()->addRemoveEvent, this, &rPropertyTabControl::OnVarSpaceChanged, &spaceLinks_);
    // Decides in CheckFlags which of the two write flags applies; docking and undocking update it
    // later.
    connected_ = component->ConnectedInterfaceCount() > 0;
  }
  RefreshHeaderRows();
  SetupCategories();
  SetupTabs();
  // Without a simulation context the editors are left as they were made.
  if (simContext_) OnSimulationStartStop(&simContext_->Simulation, simContext_->Simulation.IsRunning());
  // SetupTabs selects the first tab with signals blocked, so the rows stay hidden until this call.
  Change();
}

void rPropertyTabControl::OnVarSpaceChanged(rVariableSpace*, rVariable* variable, bool added) {
  // A variable on its way out is still listed by the space (and may be
  // dying): it is left out by address.
  Rebuild(added ? nullptr : variable);
}

// Keeps the component, the subscription and the connection state, but makes every editor anew and
// returns to the first tab. A null argument leaves no variable out.
void rPropertyTabControl::Rebuild(const rVariable* leaving) {
  for (QWidget* row : HeaderRows()) row->hide();
  RefreshHeaderRows();
  SetupCategoriesExcept(leaving);
  SetupTabs();
  Change();
  // Without a simulation context the editors are left as they were made.
  if (simContext_) OnSimulationStartStop(&simContext_->Simulation, simContext_->Simulation.IsRunning());
}

// --- categories and tabs -------------------------------------------------------

void rPropertyTabControl::SetupCategories() { SetupCategoriesExcept(nullptr); }

// Adds the record only. Its tab and tabIndex come from SetupTabs or, when a rename opens a
// category, from OnVariableSetupChanged.
int rPropertyTabControl::AppendCategory(const rString& name) {
  var_category category;
  category.name = name;
  categories_.Add(category);
  return categories_.Count() - 1;
}

void rPropertyTabControl::SetupCategoriesExcept(const rVariable* leaving) {
  // Must come before the list is cleared, since the entries hold the pointers by which the editors
  // are found and unbound.
  DisposeEditors();
  categories_.Clear();
  rSimResource* component = resource_.Get();
  if (!component) return;
  // Category 0 exists for every component, even when no variable falls into it; the insertion of
  // plain names below and the header rows rely on that.
  AppendCategory(rxlt("General"));
  rVariableSpace* space = component->GetVariableSpace();
  const int count = space->Count();
  for (int i = 0; i < count; ++i) {
    rVariable* v = (*space)[i];
    if (!v || v == leaving) continue;
    const unsigned flags = v->GetFlags();
    // The flags tested are those of the listed variable; CheckFlags later reads those of the
    // variable the editor is bound to.
    if (!(flags & rVariable::Visible) || (flags & rVariable::NotListed)) continue;
    const rString& full = v->GetName();
    const int split = full.Pos(kCategorySeparator);
    if (split < 0) {
      // The editor stays null until SetupTabs creates it.
      categories_[0].entries.Insert(var_name{full, v->GetGroup()}, var_entry{v, nullptr});
      continue;
    }
    // Tested before the category is looked up, so a prefix whose variables are all marked gets no
    // tab.
    if (full.Pos(kHiddenMark) >= 0) continue;
    const rString categoryName = full.Substring(0, split);
    // sizeof counts the closing zero, so the separator adds 3 - 1 = 2. For "Gripper::Force" split
    // is 7: the category is "Gripper" and the shown name starts at 9, "Force".
    const rString shown = full.Substring(split + int(sizeof(kCategorySeparator)) - 1);
    int c = FindCategory(categoryName);
    if (c < 0) c = AppendCategory(categoryName);
    categories_[c].entries.Insert(var_name{shown, v->GetGroup()}, var_entry{v, nullptr});
  }
}

void rPropertyTabControl::SetupTabs() {
  laying_ = true;
  {
    // Removing and adding tabs changes the current one, which would call Change while categories
    // and tabs do not match.
    const QSignalBlocker quiet(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
    for (int c = 0; c < categories_.Count(); ++c) {
      var_category& cat = categories_[c];
      // The bar was just emptied and tabs are added in category order, so tabIndex equals the
      // category's index.
      cat.tabIndex = tabs_->addTab(QString::fromUtf8(cat.name.c_str()));
      for (int i = 0; i < cat.entries.Count(); ++i) {
        auto& pair = cat.entries.At(i);
        rVariable* r = pair.value.variable;
        while (auto* proxy = dynamic_cast<rProxyVariable*>(r)) r = proxy->GetTarget();
        rVariableEdit* editor = r ? rVariableEdit::CreateVarEdit(r, this) : nullptr;
        // The entry stays without an editor when a proxy has no target or no editor is created, so
        // every loop over entries has to test for null.
        if (!editor) continue;
        editor->setParent(this);
        editor->hide();
        editor->SetUseApplyCancel(useApplyCancel_);
        editor->SetCommandManager(commandManager_);
        editor->Associate(r);
        // The key holds the name without its category, which the tab already shows.
        editor->SetEditLabel(pair.key.name);
        // The control's value event follows the editor's OnEdited; the editor's own OnValueChanged
        // is not assigned here.
        editor->OnEdited = [this](QObject* sender) { OnVariableValueChanged(sender); };
        editor->OnSetupChanged = [this](QObject* sender) { OnVariableSetupChanged(sender); };
        editor->OnChangeRequest = [this](QObject* sender) { OnVariableChangeRequest(sender); };
        pair.value.editor = editor;
      }
    }
    // Needs the editors made above, as it measures them.
    CalculateSizes();
    // The signal is still blocked, so the caller has to run Change to show the rows.
    if (tabs_->count() > 0) tabs_->setCurrentIndex(0);
  }
  laying_ = false;
}

int rPropertyTabControl::FindCategory(const rString& name) const {
  // An empty name matches no category.
  if (name.IsEmpty()) return -1;
  for (int c = 0; c < categories_.Count(); ++c)
    if (categories_[c].name == name) return c;
  return -1;
}

int rPropertyTabControl::SelectedCategory() const {
  const int tab = tabs_->currentIndex();
  if (tab < 0) return -1;
  for (int c = 0; c < categories_.Count(); ++c)
    if (categories_[c].tabIndex == tab) return c;
  return -1;
}

// Works through the bar's signal, which calls Change; choosing the tab that is already current
// raises no signal and does nothing.
void rPropertyTabControl::SelectTab(int index) { tabs_->setCurrentIndex(index); }

// Expects the variable as the space lists it, not the target of a proxy. Null can also mean that
// the row exists but has no editor.
rVariableEdit* rPropertyTabControl::FindEditor(const rVariable* variable) const {
  for (int c = 0; c < categories_.Count(); ++c) {
    const var_category& cat = categories_[c];
    for (int i = 0; i < cat.entries.Count(); ++i)
      if (cat.entries.At(i).value.variable == variable) return cat.entries.At(i).value.editor;
  }
  return nullptr;
}

// --- widths and layout ---------------------------------------------------------

void rPropertyTabControl::CalculateSizes() {
  for (int c = 0; c < categories_.Count(); ++c) {
    var_category& cat = categories_[c];
    // Starting from zero, a category without editors ends at MinColumnWidth after the clamp.
    int nameWidth = 0;
    int valueWidth = 0;
    // The header rows appear only with the first category, so they are measured with it and share
    // its column widths.
    if (c == 0) {
      nameWidth = std::max(nameEdit_->GetMinNameWidth(), materialPicker_->GetMinNameWidth());
      valueWidth = std::max(nameEdit_->GetMinValueWidth(), materialPicker_->GetMinValueWidth());
    }
    for (int i = 0; i < cat.entries.Count(); ++i)
      if (const rVariableEdit* e = cat.entries.At(i).value.editor) {
        nameWidth = std::max(nameWidth, e->GetMinNameWidth());
        valueWidth = std::max(valueWidth, e->GetMinValueWidth());
      }
    nameWidth = std::clamp(nameWidth, MinColumnWidth, MaxColumnWidth);
    valueWidth = std::clamp(valueWidth, MinColumnWidth, MaxColumnWidth);
    if (c == 0) {
      materialPicker_->SetNameWidth(nameWidth);
      materialPicker_->SetValueWidth(valueWidth);
      nameEdit_->SetNameWidth(nameWidth);
      nameEdit_->SetValueWidth(valueWidth);
    }
    for (int i = 0; i < cat.entries.Count(); ++i)
      if (rVariableEdit* e = cat.entries.At(i).value.editor) {
        e->SetNameWidth(nameWidth);
        e->SetValueWidth(valueWidth);
      }
  }
}

void rPropertyTabControl::Change() {
  const int selected = tabs_->currentIndex();
  const QList<QWidget*> header = HeaderRows();
  int shown = -1;
  for (int c = 0; c < categories_.Count(); ++c) {
    const var_category& cat = categories_[c];
    // The category of the selected tab is only noted here; the editors of the others are hidden in
    // the same pass, before its rows are placed.
    if (cat.tabIndex == selected && shown < 0) {
      shown = c;
      continue;
    }
    for (int i = 0; i < cat.entries.Count(); ++i)
      if (rVariableEdit* e = cat.entries.At(i).value.editor) e->hide();
    if (c == 0)
      for (QWidget* row : header) row->hide();
  }
  // No category belongs to the current tab, as when there is no component; the size then stays as
  // it is and no event is raised.
  if (shown < 0)
    for (QWidget* row : header) row->hide();
  if (shown >= 0) {
    std::vector<QWidget*> rows;
    if (selected == 0)
      for (QWidget* row : header) rows.push_back(row);
    const var_category& cat = categories_[shown];
    for (int i = 0; i < cat.entries.Count(); ++i)
      if (rVariableEdit* e = cat.entries.At(i).value.editor) rows.push_back(e);
    int height = RowsTop;
    for (QWidget* row : rows) height += row->height();
    laying_ = true;
    // The control takes its height from the rows of the tab: two rows of 20 pixels give RowsTop +
    // 44. The width is kept.
    resize(width(), height + 4);
    laying_ = false;
    int top = RowsTop;
    // The tab order runs from the bar through the rows from top to bottom.
    QWidget* previous = tabs_;
    for (QWidget* row : rows) {
      // The max keeps the width from going negative when the control is narrower than its two
      // insets.
      row->setGeometry(RowInset, top, std::max(0, width() - 2 * RowInset), row->height());
      QWidget::setTabOrder(previous, row);
      previous = row;
      top += row->height();
      row->show();
    }
    // Raised after the rows are placed, so a handler can read the final height.
    Raise(OnSizeChanged, this);
  }
}

void rPropertyTabControl::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  tabs_->setGeometry(0, 0, width(), RowsTop - 2);
  // Only widths change here. Hidden rows are left out because Change sets their geometry when it
  // shows them.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != tabs_ && !child->isHidden())
      child->setGeometry(RowInset, child->y(), std::max(0, width() - 2 * RowInset), child->height());
}

// --- enabling ------------------------------------------------------------------

void rPropertyTabControl::CheckFlags() {
  rSimResource* component = resource_.Get();
  const bool contained = component && component->IsContained();
  for (int c = 0; c < categories_.Count(); ++c) {
    var_category& cat = categories_[c];
    for (int i = 0; i < cat.entries.Count(); ++i) {
      rVariableEdit* e = cat.entries.At(i).value.editor;
      if (!e) continue;
      bool enabled = true;
      // This is the variable at the end of the proxy chain, so its flags decide, not those of the
      // proxy.
      const rVariable* v = GetVariableFromControl(e);
      if (!v) {
        enabled = false;
      } else {
        const unsigned flags = v->GetFlags();
        // Each rule can only disable. During a run a variable without WriteSimulating is locked
        // even if the connection rule would allow writing.
        if (simulating_ && !(flags & rVariable::WriteSimulating)) enabled = false;
        // Just one of the two flags counts: a connected component needs WriteConnected, an
        // unconnected one WriteDisconnected.
        if (!(flags & (connected_ ? rVariable::WriteConnected : rVariable::WriteDisconnected))) enabled = false;
        if (contained && (flags & rVariable::Rebuild)) enabled = false;
      }
      SetEnabled(e, enabled);
    }
  }
}

// qobject_cast gives null for a null pointer and for other widgets, so a caller has only the
// result to test.
rVariable* rPropertyTabControl::GetVariableFromControl(QObject* control) const {
  auto* editor = qobject_cast<rVariableEdit*>(control);
  return editor ? editor->GetVariable() : nullptr;
}

void rPropertyTabControl::SetEnabled(QWidget* control, bool on) {
  if (auto* editor = qobject_cast<rVariableEdit*>(control)) editor->SetEnabled(on);
}

// Also called directly by Associate and Rebuild, because new editors need the present run state
// and not just the next change.
void rPropertyTabControl::OnSimulationStartStop(Kinetra*, bool running) {
  simulating_ = running;
  CheckFlags();
}

void rPropertyTabControl::OnDock(rSimResourceSelection*) {
  // A dock may concern any component: the shown one is asked again.
  rSimResource* component = resource_.Get();
  connected_ = component && component->ConnectedInterfaceCount() > 0;
  CheckFlags();
}

// The number of connections is counted afresh in either case, so undocking needs no code of its
// own.
void rPropertyTabControl::OnUnDock(rSimResourceSelection* selection) { OnDock(selection); }

// --- editor events -------------------------------------------------------------

bool rPropertyTabControl::FindEditorEntry(const QObject* editor, int& category, int& entry) const {
  // Editors are compared by address only, and category and entry are written only when the result
  // is true.
  if (!editor) return false;
  for (int c = 0; c < categories_.Count(); ++c) {
    const var_category& cat = categories_[c];
    for (int i = 0; i < cat.entries.Count(); ++i)
      if (cat.entries.At(i).value.editor == editor) {
        category = c;
        entry = i;
        return true;
      }
  }
  return false;
}

void rPropertyTabControl::OnVariableValueChanged(QObject* sender) { Raise(OnValueChanged, sender); }

// The control itself is the sender here, whereas the value event above passes the editor on.
void rPropertyTabControl::OnVariableChangeRequest(QObject*) { Raise(OnChangeRequest, this); }

void rPropertyTabControl::OnVariableSetupChanged(QObject* sender) {
  int from = -1;
  int at = -1;
  // An editor that no entry holds any more is ignored.
  if (!FindEditorEntry(sender, from, at)) return;
  // Key and row are copies, because RemoveAt below takes away the entry they are read from.
  const var_name key = categories_[from].entries.At(at).key;
  const var_entry row = categories_[from].entries.At(at).value;
  rVariable* tag = row.variable;
  const rString full = tag->GetName();
  if (key.name == full && tag->GetGroup() == key.group) return;

  rString name = full;
  int to = -1;
  const int split = name.Pos(kCategorySeparator);
  if (split >= 0) {
    const rString categoryName = name.Substring(0, split);
    to = FindCategory(categoryName);
    if (to < 0) {
      to = AppendCategory(categoryName);
      const QSignalBlocker quiet(tabs_);
      // Category and tab are both appended at the end, so tabIndex again equals the category's
      // index. The blocked signal keeps Change from running before the row has moved.
      categories_[to].tabIndex = tabs_->addTab(QString::fromUtf8(categoryName.c_str()));
    }
    name = name.Substring(split + int(sizeof(kCategorySeparator)) - 1);
  }
  row.editor->SetEditLabel(name);

  if (to >= 0) {
    // Taken out before the key is looked up, so a row refiled in its own category does not find
    // itself as the one to replace.
    categories_[from].entries.RemoveAt(at);
    const var_name moved{name, tag->GetGroup()};
    // An equal key names the same row: the row it held lets go of its
    // editor, so no editor is left without a row.
    const int present = categories_[to].entries.FindKey(moved);
    if (present >= 0) {
      rVariableEdit* replaced = categories_[to].entries.At(present).value.editor;
      categories_[to].entries.RemoveAt(present);
      // The replaced entry may never have had an editor.
      if (replaced && replaced != row.editor) Dispose(replaced);
    }
    categories_[to].entries.Insert(moved, row);
    // Tested after the insertion, so a category that got its row back is not removed. The first
    // category stays even when empty.
    if (from != 0 && categories_[from].entries.Count() == 0) {
      {
        const QSignalBlocker quiet(tabs_);
        tabs_->removeTab(categories_[from].tabIndex);
      }
      categories_.RemoveAt(from);
      // Later tabs move down by one with the removed one. With four categories, from 1 and to 3,
      // categories 1 and 2 are renumbered and to becomes 2.
      for (int c = from; c < categories_.Count(); ++c) categories_[c].tabIndex = c;
      if (to > from) --to;
    }
    {
      const QSignalBlocker quiet(tabs_);
      // The selection follows the moved row; with the signal blocked, Change is called explicitly
      // below.
      tabs_->setCurrentIndex(categories_[to].tabIndex);
    }
    Change();
    CalculateSizes();
  }
  // Runs even when only the label changed, since the setup change may concern the variable's
  // flags.
  CheckFlags();
}

// --- editors -------------------------------------------------------------------

void rPropertyTabControl::Dispose(rVariableEdit* editor) {
  // Callbacks go before the unbinding so that it cannot call back into the tabs. Deletion waits
  // for the event loop, as this editor's own event may be the one being handled.
  editor->OnEdited = nullptr;
  editor->OnSetupChanged = nullptr;
  editor->OnChangeRequest = nullptr;
  editor->OnValueChanged = nullptr;
  editor->hide();
  editor->Associate(nullptr);
  editor->deleteLater();
}

void rPropertyTabControl::DisposeEditors() {
  for (int c = 0; c < categories_.Count(); ++c) {
    var_category& cat = categories_[c];
    for (int i = 0; i < cat.entries.Count(); ++i) {
      auto& pair = cat.entries.At(i);
      if (pair.value.editor) Dispose(pair.value.editor);
      // The entry outlives its editor here, so the pointer is cleared before a later lookup can
      // return it.
      pair.value.editor = nullptr;
    }
  }
}

void rPropertyTabControl::ForEachHeldEditor(const std::function<void(rVariableEdit*)>& fn) {
  std::vector<rVariableEdit*> all;
  for (int c = 0; c < categories_.Count(); ++c)
    for (int i = 0; i < categories_[c].entries.Count(); ++i)
      if (rVariableEdit* e = categories_[c].entries.At(i).value.editor) all.push_back(e);
  // What fn does may rebuild the tabs (a written edit's events): only
  // editors still held are reached.
  int c = 0;
  // Both indices only satisfy the call; what counts is whether the editor is still found.
  int i = 0;
  for (rVariableEdit* e : all)
    if (FindEditorEntry(e, c, i)) fn(e);
}

void rPropertyTabControl::ApplyChanges() {
  ForEachHeldEditor([](rVariableEdit* e) { e->ApplyChanges(); });
}

void rPropertyTabControl::SetUseApplyCancel(bool on) {
  if (on == useApplyCancel_) return;
  // Set first, so editors that SetupTabs makes during a rebuild in the loop get the new mode.
  useApplyCancel_ = on;
  // Switching off writes pending edits.
  ForEachHeldEditor([on](rVariableEdit* e) { e->SetUseApplyCancel(on); });
}

// Variable editors already made keep the commander they were given; SetupTabs hands the new one to
// the next set.
void rPropertyTabControl::SetCommandManager(rCommander* commander) {
  commandManager_ = commander;
  if (!commander) return;
  // A failure is reported in a dialog instead of reaching the caller, and commandManager_ keeps
  // the new value.
  try {
    nameEdit_->SetCommandManager(commander);
  } catch (const std::exception&) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Error Setting CommandManager"), 3, 1);
  }
}

void rPropertyTabControl::SetSimContext(rSimContext* context) {
  simulationLinks_.DisconnectAll();
  plugPlayLinks_.DisconnectAll();
  simContext_ = context;
  if (!context) return;
  // Without a commander or the "simPlugPlay" command docking is not followed, and the connection
  // state is read only in Associate.
  if (rCommander* commander = context->GetCommandManager())
    if (auto* plugPlay = dynamic_cast<rPlugPlayCommand*>(commander->GetCommand("simPlugPlay"))) {
      Connect(plugPlay->GetDockedEvent(), this, &rPropertyTabControl::OnDock, &plugPlayLinks_);
      Connect(plugPlay->GetUnDockedEvent(), this, &rPropertyTabControl::OnUnDock, &plugPlayLinks_);
    }
  // The present run state is not read here; it arrives with the next event, Associate or Rebuild.
  Connect(context->Simulation.GetRunStateEvent(), this, &rPropertyTabControl::OnSimulationStartStop, &simulationLinks_);
}

void rPropertyTabControl::Raise(const NotifyEvent& event, QObject* sender) {
  if (!event) return;
  NotifyEvent copy = event;  // a handler may reassign the member
  copy(sender);
}

// --- rResourceTabControl ---------------------------------------------------------

rResourceTabControl::rResourceTabControl(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  setLineWidth(0);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName("ResourceTabs");
  tabs_->setExpanding(false);
  inner_ = new rPropertyTabControl(this);
  inner_->setObjectName("PropertyTabControl");
  inner_->OnValueChanged = [this](QObject* sender) { OnVariableValueChanged(sender); };
  connect(tabs_, &QTabBar::currentChanged, this, [this](int) {
    if (!changing_) Change();
  });
  LayoutInner();
}

// The inner control is deleted by the base class, after this object's own members are gone, so its
// callback into this object is cut here.
rResourceTabControl::~rResourceTabControl() { inner_->OnValueChanged = nullptr; }

int rResourceTabControl::AddResource(rSimResource* component) {
  if (!component) return -1;
  const int present = FindResourceIndex(component);
  if (present >= 0) return present;
  // List and tab strip grow and shrink together, so one index serves both.
  resources_.Add(component);
  hide();
  int index = -1;
  {
    changing_ = true;
    // The first tab added becomes current at once; with the signal blocked it is not loaded, so
    // the caller follows with SetIndex.
    const QSignalBlocker quiet(tabs_);
    index = tabs_->addTab(QString::fromUtf8(component->GetName()));
    changing_ = false;
  }
  show();
  return index;
}

int rResourceTabControl::RemoveResource(rSimResource* component) {
  const int index = FindResourceIndex(component);
  if (index < 0) return -1;
  resources_.RemoveAt(index);
  // The inner control must let go of a component that has left the list.
  if (inner_->GetResource() == component) inner_->Associate(nullptr);
  {
    changing_ = true;
    const QSignalBlocker quiet(tabs_);
    // The bar may make another tab current, but with its signal blocked that component is not
    // loaded until SetIndex is called.
    tabs_->removeTab(index);
    changing_ = false;
  }
  return index;
}

void rResourceTabControl::Clear() {
  // The control stays hidden until AddResource shows it again.
  hide();
  resources_.Clear();
  {
    changing_ = true;
    const QSignalBlocker quiet(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
    changing_ = false;
  }
  inner_->Associate(nullptr);
}

void rResourceTabControl::SetIndex(int index) {
  // Also catches the -1 that Change passes on when the strip has no tab.
  if (index < 0 || index >= resources_.Count()) return;
  {
    changing_ = true;
    const QSignalBlocker quiet(tabs_);
    // Blocked, since the signal would lead through Change back into this method.
    tabs_->setCurrentIndex(index);
    changing_ = false;
  }
  inner_->hide();
  inner_->Associate(resources_[index]);
  inner_->show();
  // Associate lets the inner control set its own height from its rows, so the space below the
  // strip is assigned to it again.
  LayoutInner();
}

int rResourceTabControl::FindResourceIndex(const rSimResource* component) const {
  for (int i = 0; i < resources_.Count(); ++i)
    if (resources_[i] == component) return i;
  return -1;
}

void rResourceTabControl::SetIndexByResource(rSimResource* component) {
  const int index = FindResourceIndex(component);
  if (index >= 0) SetIndex(index);
}

void rResourceTabControl::Change() { SetIndex(tabs_->currentIndex()); }

// The editor that wrote the value stays the sender, so a handler cannot tell this control from its
// inner one by it.
void rResourceTabControl::OnVariableValueChanged(QObject* sender) {
  if (!OnValueChanged) return;
  NotifyEvent copy = OnValueChanged;
  copy(sender);
}

void rResourceTabControl::LayoutInner() {
  const int strip = tabs_->sizeHint().height();
  tabs_->setGeometry(0, 0, width(), strip);
  // With a height of 300 and a strip of 24 the inner control gets 276; a control lower than its
  // strip gives it 0.
  inner_->setGeometry(0, strip, width(), std::max(0, height() - strip));
}

void rResourceTabControl::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  LayoutInner();
}
