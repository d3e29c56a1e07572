/*
 * Turns the variables of a space into stacked editor rows and keeps the rows in step with it.
 * AssociateSpace empties the panel, subscribes to the space and files a row per accepted variable
 * through AddVar; Layout then places the rows and Justify gives them common column widths. After
 * that the space's add/remove event adds or drops rows, and the editors' events come back through
 * the Var handlers, where a setup change leads to Refresh. The row map is the shared state.
 * Handlers may change it during a loop, so Refresh and SetUseApplyCancel walk a snapshot and look
 * each editor up again.
 */
#include "editors/rpropertypanel.h"

#include <QResizeEvent>
#include <QWidget>
#include <vector>

#include "editors/rvariableedit.h"
#include "rt/rtcmdevent.h"
#include "scene/rvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/mechanism/rkinchain.h"

namespace {

const char kNameSeparator[] = "::";

}  // namespace

// A group of -1 matches every group: ("Force", -1) equals both ("Force", 2) and ("Force", 3),
// though those two differ from each other.
bool rPropertyPanel::Entry::operator==(const Entry& o) const {
  return name == o.name && (group == -1 || o.group == -1 || group == o.group);
}

// ("Zeta", 1) comes before ("Alpha", 2) because both groups are set; ("Alpha", 2) comes before
// ("Zeta", -1) because then only the names count.
bool rPropertyPanel::Entry::operator<(const Entry& o) const {
  if (group != -1 && o.group != -1 && group != o.group) return group < o.group;
  return name < o.name;
}

rPropertyPanel::rPropertyPanel(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  setLineWidth(0);
  setContentsMargins(0, 0, 0, 0);
}

rPropertyPanel::~rPropertyPanel() {
  // Cut first, so a change in the space cannot add or drop rows while the editors are being
  // unbound.
  links_.DisconnectAll();
  // The editors go with the panel's children; unbind them first so none
  // hears its variable while the panel is half gone.
  for (int i = 0; i < editors_.Count(); ++i) editors_.At(i).value.editor->Associate(nullptr);
  editors_.Clear();
}

void rPropertyPanel::Associate(rVariableSpace* space, const char* nameSpace) {
  AssociateSpace(space, nameSpace, false);
}

void rPropertyPanel::AssociateLocal(rFilterVarSpace* space, const char* nameSpace) {
  AssociateSpace(space, nameSpace, true);
}

void rPropertyPanel::AssociateSpace(rVariableSpace* space, const char* nameSpace, bool local) {
  nameSpace_ = nameSpace ? nameSpace : "";
  local_ = local;
  // Every child goes, the editors through the map (they are unbound first).
  std::vector<rVariableEdit*> old;
  old.reserve(std::size_t(editors_.Count()));
  for (int i = 0; i < editors_.Count(); ++i) old.push_back(editors_.At(i).value.editor);
  // Emptied before the editors are disposed of, so a lookup made meanwhile finds no row for an
  // editor that is going.
  editors_.Clear();
  for (rVariableEdit* e : old) Dispose(e);
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (qobject_cast<rVariableEdit*>(child)) continue;  // disposed above, or already dying
    child->hide();
    // Deferred, so a child whose own event led here still exists when control returns to it.
    child->deleteLater();
  }
  links_.DisconnectAll();
  space_ = space;
  if (!space_) return;
  // The connection is held in links_, so the next association or the destructor ends it with
  // DisconnectAll.
  Connect(space_->addRemoveEvent, this, &rPropertyPanel::OnVarSpaceVarEvent, &links_);
  const int count = space_->Count();
  for (int i = 0; i < count; ++i)
    if (rVariable* v = (*space_)[i]) AddVar(v);
  Layout();
  Justify();
  // Raised last, so a handler sees rows that are already placed and sized.
  Raise(OnSetupChange);
}

// With the name space "Gripper", "Gripper::Force" is labelled "Force", while "Arm::Force" and
// "Speed" keep their names and are accepted only when sameNamespaceOnly_ is off.
bool rPropertyPanel::LabelFor(const rString& name, rString& label) const {
  label = name;
  const bool scoped = label.Pos(kNameSeparator) >= 0;
  if (!nameSpace_.IsEmpty()) {
    const rString prefix = nameSpace_ + kNameSeparator;
    if (scoped && label.StartsWith(prefix)) {
      // The prefix includes the separator, so "Gripper2::Force" does not match "Gripper"; for
      // "Gripper::Force" 9 characters go.
      label.DeleteSubstring(0, prefix.Length());
      return true;
    }
    return !sameNamespaceOnly_;
  }
  return !(sameNamespaceOnly_ && scoped);
}

rVariableEdit* rPropertyPanel::AddVar(rVariable* v) {
  if (!v) return nullptr;
  rString label;
  if (!LabelFor(v->GetName(), label)) return nullptr;

  // The editor binds to the variable at the end of the proxy chain, but key, label and tag come
  // from the listed variable. The removal event names the listed one, so it must stay the tag for
  // the row to be found.
  rVariable* r = v;
  while (auto* proxy = dynamic_cast<rProxyVariable*>(r)) r = proxy->GetTarget();

  rPropAction action = paShow;
  // A handler is also asked about a proxy without a target and must then accept a null variable.
  if (OnPropertyShow) {
    ShowEvent ask = OnPropertyShow;
    ask(this, r, action);
  }

  // A proxy that stands for nothing gets no row.
  rVariableEdit* editor = r ? rVariableEdit::CreateVarEdit(r, this) : nullptr;
  if (!editor) return nullptr;
  // Hidden until the action below decides, as Layout and Justify take in whatever is not hidden.
  editor->hide();
  editor->setParent(this);
  editor->SetCommandManager(commandManager_);
  editor->Associate(r);
  editor->SetEditLabel(label);
  editor->SetUseApplyCancel(useApplyCancel_);

  switch (action) {
    case paShow:
      editor->show();
      break;
    case paDisable:
      editor->show();
      editor->SetEnabled(false);
      break;
    // A hidden row stays in the map, but Layout gives it no space and Justify does not measure it.
    case paHide:
      editor->hide();
      editor->SetEnabled(false);
      break;
    default:
      break;  // stays hidden and enabled
  }

  // Installed after binding and labelling, so nothing those steps raise reaches the panel.
  editor->OnValueChanged = [this](QObject* sender) { VarChanged(sender); };
  editor->OnSetupChanged = [this](QObject* sender) { VarSetupChanged(sender); };
  editor->OnEdited = [this](QObject* sender) { VarEdited(sender); };
  editor->OnChangeRequest = [this](QObject* sender) { VarChangeRequest(sender); };

  // An equal key names the same row: its old editor goes, so the map keeps
  // one entry per editor and no editor is left without a row.
  const Entry key{v->GetName(), v->GetGroup()};
  const int present = editors_.FindKey(key);
  if (present >= 0) {
    rVariableEdit* replaced = editors_.At(present).value.editor;
    editors_.RemoveAt(present);
    Dispose(replaced);
  }
  editors_.Insert(key, Row{editor, v});
  return editor;
}

// Reads the editor's own hidden flag. isVisible would be false for every row while the panel
// itself is not on screen, and Layout would then compute a height of 0.
bool rPropertyPanel::IsShown(const rVariableEdit* editor) { return !editor->isHidden(); }

void rPropertyPanel::SetPanelHeight(int height) {
  // setFixedHeight may deliver a resize event before it returns; the flag makes resizeEvent skip
  // the rows then.
  inLayout_ = true;
  setFixedHeight(height);
  inLayout_ = false;
}

// Three shown rows 20 pixels high get the tops 0, 20 and 40, and the panel becomes 60 high. Each
// shown row also follows the one above it in the tab order.
void rPropertyPanel::Layout() {
  totalHeight_ = 0;
  QWidget* previous = nullptr;
  for (int i = 0; i < editors_.Count(); ++i) {
    rVariableEdit* e = editors_.At(i).value.editor;
    if (!IsShown(e)) continue;
    e->setGeometry(0, totalHeight_, width(), e->height());
    if (previous) QWidget::setTabOrder(previous, e);
    previous = e;
    totalHeight_ += e->height();
  }
  SetPanelHeight(totalHeight_);
}

void rPropertyPanel::ClampWidths() {
  // The name column is settled first because the value column's upper limit depends on it: 450 and
  // 700 become 400 and 800 - 400 = 400.
  if (nameWidth_ < MinColumnWidth) nameWidth_ = MinColumnWidth;
  if (nameWidth_ > MaxNameWidth) nameWidth_ = MaxNameWidth;
  if (valueWidth_ < MinColumnWidth)
    valueWidth_ = MinColumnWidth;
  else if (valueWidth_ > MaxTotalWidth - nameWidth_)
    valueWidth_ = MaxTotalWidth - nameWidth_;
}

void rPropertyPanel::Justify() {
  // The start values lie below MinColumnWidth, so without a shown row ClampWidths lifts both
  // columns to 100. The first pass finds the widest needs, the second hands them to every shown
  // row.
  nameWidth_ = 8;
  valueWidth_ = 8;
  for (int i = 0; i < editors_.Count(); ++i) {
    const rVariableEdit* e = editors_.At(i).value.editor;
    if (!IsShown(e)) continue;
    if (e->GetMinNameWidth() > nameWidth_) nameWidth_ = e->GetMinNameWidth();
    if (e->GetMinValueWidth() > valueWidth_) valueWidth_ = e->GetMinValueWidth();
  }
  ClampWidths();
  for (int i = 0; i < editors_.Count(); ++i) {
    rVariableEdit* e = editors_.At(i).value.editor;
    if (!IsShown(e)) continue;
    e->SetNameWidth(nameWidth_);
    e->SetValueWidth(valueWidth_);
  }
}

void rPropertyPanel::Refresh() {
  // A snapshot: rows are refiled while we go.
  std::vector<rVariableEdit*> shown;
  // Hidden rows are not collected, so a row hidden earlier is neither asked about nor shown again
  // here.
  for (int i = 0; i < editors_.Count(); ++i)
    if (IsShown(editors_.At(i).value.editor)) shown.push_back(editors_.At(i).value.editor);

  bool relayout = false;
  bool rejustify = false;
  for (rVariableEdit* e : shown) {
    int at = IndexOfEditor(e);
    if (at < 0) continue;  // let go of by a handler meanwhile
    rPropAction action = paShow;
    if (OnPropertyShow) {
      ShowEvent ask = OnPropertyShow;
      ask(this, e->GetVariable(), action);
      // The handler may have added, dropped or refiled rows, so the earlier index could now name
      // another row.
      at = IndexOfEditor(e);
      if (at < 0) continue;
    }
    switch (action) {
      case paShow:
        rejustify = true;
        // isEnabledTo(this) leaves out the panel's own state, so a disabled panel does not make
        // its rows look disabled.
        if (!e->isEnabledTo(this)) e->SetEnabled(true);
        break;
      case paDisable:
        if (e->isEnabledTo(this)) e->SetEnabled(false);
        break;
      case paHide:
        e->hide();
        relayout = true;
        break;
      default:
        break;
    }

    rVariable* tag = editors_.At(at).value.tag;
    rString label = tag->GetName();
    if (!nameSpace_.IsEmpty() && nameSpace_ != kNameSeparator) {
      const rString prefix = nameSpace_ + kNameSeparator;
      if (label.StartsWith(prefix)) label.DeleteSubstring(0, prefix.Length());
    }
    if (label != e->GetEditLabel()) {
      editors_.RemoveAt(at);
      e->SetEditLabel(label);
      editors_.Insert(Entry{label, tag->GetGroup()}, Row{e, tag});
      relayout = true;
    }
  }
  // Held back until after the loop, so several changed rows cost one pass.
  if (relayout) Layout();
  if (rejustify) Justify();
  if (relayout || rejustify) Raise(OnSetupChange);
}

void rPropertyPanel::OnVarSpaceVarEvent(rVariableSpace*, rVariable* v, bool added) {
  if (added) {
    rVariableEdit* e = AddVar(v);
    if (!e) return;
    if (e->GetMinNameWidth() > nameWidth_) nameWidth_ = e->GetMinNameWidth();
    if (e->GetMinValueWidth() > valueWidth_) valueWidth_ = e->GetMinValueWidth();
    totalHeight_ += e->height();
    ClampWidths();
    SetPanelHeight(totalHeight_);
    if (IsShown(e)) {
      Layout();
      Justify();
    }
    Raise(OnSetupChange);
    return;
  }

  // Removed, or dying (then only its address may be used): every row of v
  // goes before the variable does.
  totalHeight_ = 0;
  bool shownRemoved = false;
  std::vector<rVariableEdit*> gone;
  for (int i = 0; i < editors_.Count();) {
    const Row& row = editors_.At(i).value;
    if (row.tag == v) {
      if (IsShown(row.editor)) shownRemoved = true;
      gone.push_back(row.editor);
      // The next row moves into place i, so i is not advanced. The reference row must not be used
      // after this call, which is why the editor is saved first.
      editors_.RemoveAt(i);
      continue;
    }
    totalHeight_ += row.editor->height();
    ++i;
  }
  for (rVariableEdit* e : gone) Dispose(e);
  SetPanelHeight(totalHeight_);
  if (shownRemoved) {
    Layout();
    Justify();
  }
  Raise(OnSetupChange);
}

void rPropertyPanel::VarChanged(QObject* sender) {
  auto* e = qobject_cast<rVariableEdit*>(sender);
  if (e && OnPropertyChange) {
    VariableEvent event = OnPropertyChange;
    // Passes the variable the editor is bound to, behind its proxies; GetTag gives the one the
    // space lists.
    event(this, e->GetVariable());
  }
}

void rPropertyPanel::VarEdited(QObject* sender) {
  auto* e = qobject_cast<rVariableEdit*>(sender);
  if (e && OnPropertyEdit) {
    VariableEvent event = OnPropertyEdit;
    event(this, e->GetVariable());
  }
}

// The sender passed on is the panel, not the editor that holds the edit.
void rPropertyPanel::VarChangeRequest(QObject*) { Raise(OnChangeRequest); }

void rPropertyPanel::VarSetupChanged(QObject* sender) {
  if (qobject_cast<rVariableEdit*>(sender)) Refresh();
}

void rPropertyPanel::SetUseApplyCancel(bool on) {
  // Set before the loop, so editors created by a rebuild during it already get the new mode from
  // AddVar.
  useApplyCancel_ = on;
  std::vector<rVariableEdit*> all;
  for (int i = 0; i < editors_.Count(); ++i) all.push_back(editors_.At(i).value.editor);
  // Switching off writes pending edits, whose events may rebuild the panel.
  for (rVariableEdit* e : all)
    if (IndexOfEditor(e) >= 0) e->SetUseApplyCancel(on);
}

void rPropertyPanel::SetSameNamespaceOnly(bool on) {
  if (on == sameNamespaceOnly_) return;
  sameNamespaceOnly_ = on;
  if (!space_) return;
  // A copy is needed: AssociateSpace assigns nameSpace_ while reading its argument, which would
  // otherwise point into that same string.
  const rString nameSpace = nameSpace_;
  AssociateSpace(space_, nameSpace.c_str(), local_);
}

rVariableEdit* rPropertyPanel::EditorAt(int i) const {
  return i >= 0 && i < editors_.Count() ? editors_.At(i).value.editor : nullptr;
}

rVariableEdit* rPropertyPanel::FindEditor(const rVariable* variable) const {
  for (int i = 0; i < editors_.Count(); ++i)
    if (editors_.At(i).value.tag == variable) return editors_.At(i).value.editor;
  return nullptr;
}

rVariable* rPropertyPanel::GetTag(const rVariableEdit* editor) const {
  const int i = IndexOfEditor(editor);
  return i < 0 ? nullptr : editors_.At(i).value.tag;
}

// Compares addresses without touching the editor, so it can also be asked about one the panel has
// let go of; that gives -1.
int rPropertyPanel::IndexOfEditor(const rVariableEdit* editor) const {
  for (int i = 0; i < editors_.Count(); ++i)
    if (editors_.At(i).value.editor == editor) return i;
  return -1;
}

void rPropertyPanel::Dispose(rVariableEdit* editor) {
  // The caller has already taken the row out of the map. The callbacks go before the unbinding, so
  // nothing it raises reaches the panel.
  editor->OnValueChanged = nullptr;
  editor->OnSetupChanged = nullptr;
  editor->OnEdited = nullptr;
  editor->OnChangeRequest = nullptr;
  editor->hide();
  editor->Associate(nullptr);
  editor->deleteLater();
}

void rPropertyPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Only widths follow a resize; the tops and heights set by Layout stay.
  if (inLayout_) return;
  for (int i = 0; i < editors_.Count(); ++i) {
    rVariableEdit* e = editors_.At(i).value.editor;
    if (IsShown(e)) e->resize(width(), e->height());
  }
}

void rPropertyPanel::Raise(const NotifyEvent& event) {
  if (!event) return;
  NotifyEvent copy = event;  // a handler may reassign the member
  copy(this);
}
