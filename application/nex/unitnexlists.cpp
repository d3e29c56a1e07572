// The controller window's frames, frame lists and transfers.
#include "nex/unitnex.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "commands/rcommander.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/unitmain.h"
#include "nex/unitnex_p.h"
#include "scene/rlayer.h"
#include "scene/rmessage.h"
#include "scene/rprogresscontext.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rselectioncontroller.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/control/rsimjointinfo.h"
#include "simulation/control/rsimrobotcontroller.h"
#include "simulation/kinetra.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rkinematics.h"
#include "simulation/mechanism/rkinnode.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"


using namespace nexwindow;

// --- frames ---------------------------------------------------------------------------

void TFormNex::ClearBaseFrames() {
  // A drag running on a base frame is aborted first, then the selection lets go, and only then are
  // the table and the list emptied, so neither drag nor selection is left holding a frame that the
  // table has given up. ClearToolFrames and ClearPositions keep the same order.
  if (commander_ && LiveMainWindow())
    for (rNexFrameDragCommand* drag : drags_)
      if (drag->GetFrameKind() == NexBaseFrame && drag->IsActive()) commander_->GetManager().Abort();
  baseSelection_.SetCurrentFrame(nullptr);
  if (lists_) lists_->ClearBases();
  bases_->clear();
}

void TFormNex::ClearToolFrames() {
  if (commander_ && LiveMainWindow())
    for (rNexFrameDragCommand* drag : drags_)
      if (drag->GetFrameKind() == NexToolFrame && drag->IsActive()) commander_->GetManager().Abort();
  toolSelection_.SetCurrentFrame(nullptr);
  if (lists_) lists_->ClearTools();
  tools_->clear();
}

// Starts from an empty table each time, so it serves as a rebuild too. Without a bound component,
// a link with a controller, or a ticked show box, it comes down to a plain clear.
void TFormNex::BuildBaseFrames() {
  ClearBaseFrames();
  if (!lists_ || !bound_ || !link_ || !link_->GetController() || !showBasesBox_->isChecked()) return;
  lists_->ReadBases(bound_);
  // Base 0 is included here, unlike in the tool loop, because its element also carries positions
  // (see LoadProgramPositions). Its own frame is hidden below.
  for (int n = 0; n <= kNexBaseCount; ++n) {
    rNexBase* base = lists_->Base(n);
    if (!base) continue;
    base->node = billboards_ ? billboards_->BaseElement(bound_, n) : nullptr;
    // The base's value sits on its element (base->node), which PlaceBaseElements moves, so the
    // frame itself is left at the identity.
    base->frame.SetMatrix(rMatrix());
    if (n == 0) base->frame.UnsetFlag(rFrame::Visible);
  }
  ShowReadFrames();
  PlaceBaseElements();
  RefreshListViewBases();
}

// Shared by the builders and the transfers. The transfers call it again so that a base or tool
// which has become read through them gets drawn as well.
void TFormNex::ShowReadFrames() {
  if (!lists_ || !bound_ || !billboards_) return;
  // A base or tool the controller did not give keeps its place in the
  // table, but is drawn only once it has been read.
  for (int n = 0; n <= kNexBaseCount; ++n) {
    rNexBase* base = lists_->Base(n);
    rFrameSet* set = billboards_->BaseSet(bound_, n);
    if (base && set && lists_->BaseRead(n) && set->AddFrame(&base->frame)) set->SetChanged();
  }
  // The tools share one frame set, so it is marked changed once after the loop, whereas each base
  // has a set of its own.
  if (rFrameSet* set = billboards_->ToolSet(bound_)) {
    for (int n = 1; n <= kNexToolCount; ++n) {
      rNexTool* tool = lists_->Tool(n);
      if (tool && lists_->ToolRead(n)) set->AddFrame(&tool->frame);
    }
    set->SetChanged();
  }
}

// The same course as BuildBaseFrames, but the tools start at 1 and all hang on the component's
// single tool element, so no elements have to be placed afterwards.
void TFormNex::BuildToolFrames() {
  ClearToolFrames();
  if (!lists_ || !bound_ || !link_ || !link_->GetController() || !showToolsBox_->isChecked()) return;
  lists_->ReadTools(bound_);
  for (int n = 1; n <= kNexToolCount; ++n) {
    rNexTool* tool = lists_->Tool(n);
    if (!tool) continue;
    tool->node = billboards_ ? billboards_->ToolElement(bound_) : nullptr;
  }
  ShowReadFrames();
  RefreshListViewTools();
}

// Copies each base's edited matrix onto its billboard element. Positions loaded for that base hang
// on the same element, so they move along with it. Entries without a base, element or transforms
// are passed over.
void TFormNex::PlaceBaseElements() {
  if (!lists_ || !bound_ || !billboards_) return;
  for (int n = 0; n <= kNexBaseCount; ++n) {
    rNexBase* base = lists_->Base(n);
    rDsgGroup* element = billboards_->BaseElement(bound_, n);
    if (base && element && element->GetTransforms()) element->GetTransforms()->SetLocalMatrix(*base->editMatrix);
  }
}

// QCheckBox::setChecked does not emit clicked(), so the click handlers are called by hand. Both
// boxes are set before either handler runs. With false this is how the window drops its frames.
void TFormNex::SetShowBoxes(bool on) {
  for (QCheckBox* box : {showBasesBox_, showToolsBox_}) box->setChecked(on);
  CheckBoxShowBasesClick();
  CheckBoxShowToolsClick();
}

void TFormNex::CheckBoxShowBasesClick() {
  if (showBasesBox_->isChecked()) BuildBaseFrames();
  else ClearBaseFrames();
  Redraw();
}

void TFormNex::CheckBoxShowToolsClick() {
  if (showToolsBox_->isChecked()) BuildToolFrames();
  else ClearToolFrames();
  Redraw();
}

void TFormNex::ClearPositions() {
  // positions_ owns the frames and clear() destroys them, so a drag and the selection must let go
  // before that. Pointers obtained from FindPosition are invalid after this call.
  if (commander_ && LiveMainWindow())
    for (rNexFrameDragCommand* drag : drags_)
      if (drag->GetFrameKind() == NexPositionFrame && drag->IsActive()) commander_->GetManager().Abort();
  positionSelection_.SetCurrentFrame(nullptr);
  positions_.clear();
  positionStates_.clear();
  // The remembered row is kept by name. It is forgotten along with the positions, so the context
  // menu and Move cannot refer to a position of the previous program.
  haveRemembered_ = false;
  rememberedRow_ = rString();
  // The flag's former value is put back instead of a plain false, so a caller that is itself
  // filling a list keeps its own guard after this call.
  const bool held = fillingLists_;
  fillingLists_ = true;
  positionsList_->clear();
  fillingLists_ = held;
}

rNexPosition* TFormNex::FindPosition(const rString& name) const {
  for (const auto& p : positions_)
    if (p->frame.GetName() == name) return p.get();
  return nullptr;
}

void TFormNex::LoadProgramPositions(const rString& program) {
  // Element 0 must exist because it is the fallback for positions with an unusable base number.
  // When the check fails, the positions already shown stay as they are.
  if (!bound_ || !link_ || !billboards_ || !billboards_->BaseElement(bound_, 0)) return;
  ClearPositions();
  Redraw();
  std::vector<std::string> lines;
  std::vector<rString> warnings;
  // The program's file only tells which positions are declared; the link is handed to the loader
  // that builds them. Warnings from reading and scanning are collected and reported once the
  // frames are in place.
  rNexReadDatFile(programRoot_, programPath_, program, lines, &warnings);
  const std::vector<rNexDatPosition> declared = rNexScanDatLines(lines, &warnings);
  positions_ = rNexLoadProgramPositions(*link_, program, declared, bound_);
  for (auto& p : positions_) {
    // A number outside 0 to kNexBaseCount, such as -1, becomes 0, so the element and set lookups
    // below get a number in range.
    if (p->baseNumber < 0 || p->baseNumber > kNexBaseCount) p->baseNumber = 0;
    p->node = billboards_->BaseElement(bound_, p->baseNumber);
    if (rFrameSet* set = billboards_->PositionSet(bound_, p->baseNumber)) {
      set->AddFrame(&p->frame);
      set->SetChanged();
    }
  }
  if (rMessageContext* messages = rMessageContext::Get())
    for (const rString& w : warnings) messages->AddMessage(w);
  RefreshListViewPositions();
  Redraw();
}

// --- lists ------------------------------------------------------------------------------

void TFormNex::FillFrameList(QTreeWidget* list, const std::vector<rNexFrameLists::Row>& rows) {
  // Items are made in the order of the rows, and ReadTicks relies on that to match them by index.
  // The guard keeps SelectFrameRow from acting on selection changes caused by the refill.
  const bool held = fillingLists_;
  fillingLists_ = true;
  list->clear();
  for (const rNexFrameLists::Row& row : rows) {
    auto* item = new QTreeWidgetItem(list, {NexText(row.caption), rxlt(rNexStatusText(row.state))});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, row.ticked ? Qt::Checked : Qt::Unchecked);
  }
  fillingLists_ = held;
}

void TFormNex::ReadTicks(QTreeWidget* list, std::vector<rNexFrameLists::Row>& rows) {
  // Pairs item and row by index and stops at the shorter of the two: with three items and five
  // rows, the last two rows keep the ticks they had.
  for (int i = 0; i < list->topLevelItemCount() && std::size_t(i) < rows.size(); ++i)
    rows[std::size_t(i)].ticked = list->topLevelItem(i)->checkState(0) == Qt::Checked;
}

void TFormNex::RefreshListViewBases() {
  if (!lists_ || lists_->BaseRows().empty()) {
    FillFrameList(bases_, {});
    return;
  }
  lists_->Refresh();
  FillFrameList(bases_, lists_->BaseRows());
}

void TFormNex::RefreshListViewTools() {
  if (!lists_ || lists_->ToolRows().empty()) {
    FillFrameList(tools_, {});
    return;
  }
  lists_->Refresh();
  FillFrameList(tools_, lists_->ToolRows());
}

void TFormNex::RefreshListViewPositions() {
  // Ticks are carried over by row number, which works because the order of positions_ does not
  // change between refreshes. After ClearPositions the list is empty, so a newly loaded program
  // starts unticked.
  std::vector<bool> ticks;
  for (int i = 0; i < positionsList_->topLevelItemCount(); ++i)
    ticks.push_back(positionsList_->topLevelItem(i)->checkState(0) == Qt::Checked);
  positionStates_.assign(positions_.size(), rNexSyncState::Undefined);
  const bool held = fillingLists_;
  fillingLists_ = true;
  positionsList_->clear();
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    rNexPosition& p = *positions_[i];
    // The controller's value is read into a scratch position, so comparing does not overwrite the
    // window's own frame. Without a link the comparison is told that nothing was read.
    rNexPosition fresh;
    const bool read = link_ && rNexLoadPosition(*link_, p.module, p.frame.GetName(), fresh);
    positionStates_[i] = rNexCompare(read, fresh.frame.GetMatrix(), p.frame.GetMatrix());
    auto* item = new QTreeWidgetItem(positionsList_, {NexText(p.frame.GetName()),
                                                      rxlt(rNexStatusText(positionStates_[i])),
                                                      QString("BASE[%1]").arg(p.baseNumber)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, i < ticks.size() && ticks[i] ? Qt::Checked : Qt::Unchecked);
  }
  fillingLists_ = held;
}

void TFormNex::SelectFrameRow(int kind, QTreeWidgetItem* item) {
  // Stands before the remembering on purpose: refilling the positions list changes its current
  // row, and that must not make the window forget the position the user chose.
  if (fillingLists_) return;
  if (kind == NexPositionFrame) {
    haveRemembered_ = item != nullptr;
    rememberedRow_ = item ? NexText(item->text(0)) : rString();
  }
  if (!item) return;
  const rString caption = NexText(item->text(0));
  rNexFrame* frame = nullptr;
  rNexFrameSelection* selection = nullptr;
  if (kind == NexBaseFrame && lists_) {
    // The search starts at 1, so a click cannot select base 0. The first frame whose name equals
    // the row's caption is taken.
    for (int n = 1; n <= kNexBaseCount && !frame; ++n)
      if (rNexBase* b = lists_->Base(n); b && b->frame.GetName() == caption) frame = b;
    selection = &baseSelection_;
  } else if (kind == NexToolFrame && lists_) {
    for (int n = 1; n <= kNexToolCount && !frame; ++n)
      if (rNexTool* t = lists_->Tool(n); t && t->frame.GetName() == caption) frame = t;
    selection = &toolSelection_;
  } else if (kind == NexPositionFrame) {
    frame = FindPosition(caption);
    selection = &positionSelection_;
  }
  if (!frame || !selection) return;
  SetFocusGroup(kind);
  selection->SetCurrentFrame(frame);
  if (TFormMain* main = LiveMainWindow()) main->RunDeferredCallback();
}

void TFormNex::OnFrameModified(rNexFrame* frame) {
  if (!frame) return;
  if (lists_) {
    // The ticks the user set live in the widgets, and both lists are refilled from the rows below.
    // Without reading them back first, those ticks would be lost.
    ReadTicks(bases_, lists_->BaseRows());
    ReadTicks(tools_, lists_->ToolRows());
    lists_->FrameModified(frame);
    FillFrameList(bases_, lists_->BaseRows());
    FillFrameList(tools_, lists_->ToolRows());
  }
  for (int i = 0; i < positionsList_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = positionsList_->topLevelItem(i);
    if (NexText(item->text(0)) != frame->frame.GetName()) continue;
    // Ticking the row marks the moved position for the next "To NEX". The status is set directly,
    // without asking the controller again.
    item->setCheckState(0, Qt::Checked);
    item->setText(1, rxlt("Modified"));
    if (std::size_t(i) < positionStates_.size()) positionStates_[std::size_t(i)] = rNexSyncState::Modified;
  }
  PlaceBaseElements();
}

// --- transfers ----------------------------------------------------------------------------

void TFormNex::ButtonDownloadBasesClick() {
  if (!Ready() || !lists_) return;
  // The ticks go from the list into the rows, the transfer works on the rows, and the list is then
  // refilled from them. The other base and tool transfers take the same path.
  ReadTicks(bases_, lists_->BaseRows());
  lists_->SendTickedBases();
  ShowReadFrames();
  FillFrameList(bases_, lists_->BaseRows());
  SetFocusGroup(NexBaseFrame);
  Redraw();
}

void TFormNex::ButtonUploadBasesClick() {
  if (!Ready() || !lists_) return;
  ReadTicks(bases_, lists_->BaseRows());
  lists_->LoadTickedBases();
  ShowReadFrames();
  FillFrameList(bases_, lists_->BaseRows());
  SetFocusGroup(NexBaseFrame);
  Redraw();
}

void TFormNex::ButtonDownloadToolsClick() {
  if (!Ready() || !lists_) return;
  ReadTicks(tools_, lists_->ToolRows());
  lists_->SendTickedTools();
  ShowReadFrames();
  FillFrameList(tools_, lists_->ToolRows());
  SetFocusGroup(NexToolFrame);
  Redraw();
}

void TFormNex::ButtonUploadToolsClick() {
  if (!Ready() || !lists_) return;
  ReadTicks(tools_, lists_->ToolRows());
  lists_->LoadTickedTools();
  ShowReadFrames();
  FillFrameList(tools_, lists_->ToolRows());
  SetFocusGroup(NexToolFrame);
  Redraw();
}

// "Upload" here means from the controller into the window. The loaded value goes straight into the
// window's own position, replacing any edit made to it.
void TFormNex::ButtonUploadPositionsClick() {
  if (!Ready() || !link_->GetController()) return;
  for (int i = 0; i < positionsList_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = positionsList_->topLevelItem(i);
    if (item->checkState(0) != Qt::Checked) continue;
    rNexPosition* p = FindPosition(NexText(item->text(0)));
    // A position that cannot be loaded keeps its tick, and the refresh after the loop carries the
    // tick over, so the user can see what is left and try again.
    if (!p || !rNexLoadPosition(*link_, p->module, p->frame.GetName(), *p)) continue;
    item->setCheckState(0, Qt::Unchecked);
    if (rFrameSet* set = p->frame.GetSet()) set->SetChanged();
  }
  RefreshListViewPositions();
  SetFocusGroup(NexPositionFrame);
  Redraw();
}

void TFormNex::ButtonDownloadPositionsClick() {
  if (!Ready()) return;
  for (int i = 0; i < positionsList_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = positionsList_->topLevelItem(i);
    if (item->checkState(0) != Qt::Checked) continue;
    const rString caption = NexText(item->text(0));
    // A failure is reported for that position and the loop goes on with the next. Sent rows lose
    // their tick, failed ones keep it.
    if (SendPosition(caption)) {
      item->setCheckState(0, Qt::Unchecked);
    } else {
      dIzuzDialog::GetGlobal()->Message((rString(rxlt("Failed to download position ")) + caption).c_str(),
                                        rxlt("Warning"), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
    }
  }
  RefreshListViewPositions();
  SetFocusGroup(NexPositionFrame);
  Redraw();
}

bool TFormNex::SendPosition(const rString& name) {
  if (!Ready()) return false;
  rNexPosition* p = FindPosition(name);
  if (!p) return false;
  // Holds back the poll between reading and writing the record. The timer is started again on each
  // way out, provided it was running before.
  NexTimerPause pause(procTimer_);
  NexPosition record;
  const rString variable = (rString("X") + name).Upper();
  // The record is read first and then changed, so that it starts from what the controller holds.
  // The variable's name is the position's with an X in front, in upper case: "p1" becomes "XP1". A
  // failed read or another record type ends the transfer before anything is written.
  if (link_->ReadPositionRecord(p->module.c_str(), variable.c_str(), &record) != 0 ||
      record.type != nex::kPositionE6)
    return false;
  // These states belong to writing: 4 for the first six axes, 3 for the rest and for s and t. Move
  // fills the same fields differently, so the two must not share this step.
  for (int i = 0; i < nex::kAxisCount; ++i) record.axes[i].state = i < 6 ? 4 : 3;
  record.s.state = 3;
  record.t.state = 3;
  rNexMatrixToPosition(p->frame.GetMatrix(), record);
  return link_->WritePositionRecord(p->module.c_str(), variable.c_str(), &record) == 0;
}

