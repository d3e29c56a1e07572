// The view's input: the mapping of keys and mouse states to command events,
// the view's event filter and the mouse and keyboard handlers, the prompt
// line, and drops of files and catalogue entries.
#include "view3d/rcgraphicsframe.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <cmath>

#include "catalogue/ruridragobject.h"
#include "commands/rcommander.h"
#include "commands/rfirecommand.h"
#include "foundation/rthread.h"
#include "local/rxlt.h"
#include "ropenglpanel.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"
#include "service/rshortcuttable.h"
#include "simcontext/rdroprules.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rloadlayouttoposcommand.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/resource/rsimworld.h"

namespace {
// A release this soon after the press is a click.
constexpr double kClickTime = 0.2;
// Moves closer than this (pixels) to a click, right after it, are dropped.
constexpr int kClickSlop = 5;

// Marks a drop as being handled and shows the wait cursor; the flag and the
// cursor come back however the loads end.
class DropBusy {
public:
  explicit DropBusy(bool& flag) : flag_(flag) {
    flag_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~DropBusy() {
    QApplication::restoreOverrideCursor();
    flag_ = false;
  }
  DropBusy(const DropBusy&) = delete;
  DropBusy& operator=(const DropBusy&) = delete;

private:
  bool& flag_;
};
}  // namespace

int TCGraphicsFrame::StateBits(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  int s = 0;
  if (mods & Qt::ShiftModifier) s |= rCommandEvent::Shift;
  if (mods & Qt::AltModifier) s |= rCommandEvent::Alt;
  if (mods & Qt::ControlModifier) s |= rCommandEvent::Ctrl;
  if (buttons & Qt::LeftButton) s |= rCommandEvent::LeftButton;
  if (buttons & Qt::MiddleButton) s |= rCommandEvent::MiddleButton;
  if (buttons & Qt::RightButton) s |= rCommandEvent::RightButton;
  return s;
}

int TCGraphicsFrame::VirtualKey(int k, bool keypad) {
  if (keypad) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return 96 + (k - Qt::Key_0);
    switch (k) {
      case Qt::Key_Asterisk: return 106;
      case Qt::Key_Plus: return 107;
      case Qt::Key_Minus: return 109;
      case Qt::Key_Period:
      case Qt::Key_Comma: return 110;
      case Qt::Key_Slash: return 111;
      case Qt::Key_Enter: return 13;
      default: break;
    }
  }
  // Letters and digits have the same codes in both worlds.
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
  // Qt names the character a key types; the code is the key's own, so a
  // shifted digit or symbol gives the code of the key it is typed on (the
  // US layout's keys).
  switch (k) {
    case Qt::Key_ParenRight: return 0x30;
    case Qt::Key_Exclam: return 0x31;
    case Qt::Key_At: return 0x32;
    case Qt::Key_NumberSign: return 0x33;
    case Qt::Key_Dollar: return 0x34;
    case Qt::Key_Percent: return 0x35;
    case Qt::Key_AsciiCircum: return 0x36;
    case Qt::Key_Ampersand: return 0x37;
    case Qt::Key_Asterisk: return 0x38;
    case Qt::Key_ParenLeft: return 0x39;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    default: break;
  }
  switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    default: return 0;
  }
}

bool TCGraphicsFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_) switch (event->type()) {
      case QEvent::MouseButtonPress:
        MouseDown(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseMove:
        MouseMove(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseButtonRelease:
        MouseUp(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseButtonDblClick:
        MouseDouble(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::KeyPress:
        Key(static_cast<QKeyEvent*>(event), rCommandEvent::KeyDown);
        return true;
      case QEvent::KeyRelease:
        Key(static_cast<QKeyEvent*>(event), rCommandEvent::KeyUp);
        return true;
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return FileDrag(static_cast<QDropEvent*>(event));
      case QEvent::DragLeave:
        ShowDropInterface(nullptr);
        break;
      default:
        break;
    }
  return QFrame::eventFilter(watched, event);
}

void TCGraphicsFrame::Process() { ProcessViewEvent(); }

void TCGraphicsFrame::ProcessViewEvent() {
  const double now = rTime::Clock();
  // A click often comes with a twitch of the pointer: small moves right
  // after it would start a drag.
  if (now < clickWindowEnd_ && input_.GetType() == rCommandEvent::Move) {
    const double dx = input_.GetX() - clickX_, dy = input_.GetY() - clickY_;
    if (int(std::sqrt(dx * dx + dy * dy)) < kClickSlop) {
      input_.Reset();
      return;
    }
  }
  if (input_.GetType() == rCommandEvent::Release && input_.TestState(rCommandEvent::Click)) {
    clickWindowEnd_ = now + clickWindow_;
    clickX_ = input_.GetX();
    clickY_ = input_.GetY();
  }
  rCommander* commander = simContext_ ? simContext_->GetCommandManager() : nullptr;
  if (commander) {
    rCommandManager& m = commander->GetManager();
    // Input let through in the middle of long work goes nowhere.
    if (!m.IsEventProcessing()) {
      input_.Reset();
      return;
    }
    m.HandleClickEvent(&input_);
    // A running cell's behaviours come first: what they take is theirs. A
    // click they take would otherwise also start the selection's Select,
    // which then waits for a release that never reaches it.
    if (m.OfferInteractive(&input_, &windowData_)) {
      input_.Reset();
      return;
    }
    if (simContext_->SelectionCtrl.GetShortcutsEnabled()) {
      const rShortcutTable::Outcome out = shortcuts_->Match(
          input_, m, [this]() -> rEventParam* { return new rTEventParam1<TCGraphicsFrame*>(this); });
      if (out.toggle) rShortcutTable::ToggleNavigation(m, navigation_);
    }
    bool handled = false;
    simContext_->HandleCtrl.ProcessEvent(&input_, &windowData_, handled);
    simContext_->SelectionCtrl.ProcessEvent(&input_, &windowData_, handled);
    commander->ProcessEvent(&input_, &windowData_);
  }
  input_.Reset();
}

void TCGraphicsFrame::SelectProductShortcuts(const rString& shortName) { shortcuts_->SelectProduct(shortName); }

void TCGraphicsFrame::CommandStarted(rCommand* command) {
  // A command run as the navigation mode is what the space bar brings back.
  if (!simContext_ || !command) return;
  if (rCommander* c = simContext_->GetCommandManager())
    if (c->GetManager().GetNonToolType() == rCommand::NavigationMode) navigation_ = command;
  ShowPrompt(nullptr);
}

void TCGraphicsFrame::CommandClosed(rCommand* command) { ShowPrompt(command); }

QLabel* TCGraphicsFrame::GetPromptLabel() const {
  // The main window's status text; a bare view has none.
  QWidget* top = window();
  return top && top != this ? top->findChild<QLabel*>("LabelStatus") : nullptr;
}

void TCGraphicsFrame::ShowPrompt(rCommand* closing) {
  // The prompt of the command the user works in (not a view tool on top of
  // it) while it runs; the status text that was there comes back after.
  rCommander* c = simContext_ ? simContext_->GetCommandManager() : nullptr;
  rCommand* working = c ? c->GetManager().GetConcreteCommand(false) : nullptr;
  if (working == closing || (working && !working->IsActive())) working = nullptr;
  prompt_ = working && !working->GetPrompt().IsEmpty() ? QString::fromUtf8(rxlt(working->GetPrompt().c_str()))
                                                        : QString();
  QLabel* label = GetPromptLabel();
  if (!label) return;
  if (!prompt_.isEmpty()) {
    if (!promptShown_) statusBeforePrompt_ = label->text();
    promptShown_ = true;
    label->setText(" " + prompt_);
  } else if (promptShown_) {
    promptShown_ = false;
    label->setText(statusBeforePrompt_);
  }
}

void TCGraphicsFrame::MouseDouble(QMouseEvent* e) {
  // Qt reports the second press of a double click on its own; it is a press
  // with the double-click bit. Its release is made as any other: the command
  // manager's click rules mark the release that ends a double click.
  const QPoint p = e->position().toPoint();
  windowData_.UpdateCursor(p.x(), p.y());
  if (e->buttons() & Qt::LeftButton) windowData_.SetPreviousCursor(p.x(), p.y());
  input_.Set(rCommandEvent::Press, StateBits(e->modifiers(), e->buttons()) | rCommandEvent::DoubleClick, 0, p.x(),
             p.y());
  Process();
  lastPress_ = rTime::Clock();
}

void TCGraphicsFrame::Key(QKeyEvent* e, int type) {
  // A held key repeats its press; the releases in between are not real.
  if (type == rCommandEvent::KeyUp && e->isAutoRepeat()) return;
  const int vk = VirtualKey(e->key(), e->modifiers() & Qt::KeypadModifier);
  if (!vk) return;
  input_.Set(type, StateBits(e->modifiers(), QGuiApplication::mouseButtons()), vk, 0, 0);
  Process();
}

void TCGraphicsFrame::MouseDown(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  panel_->setFocus();
  windowData_.UpdateCursor(p.x(), p.y());
  if (e->buttons() & Qt::LeftButton) windowData_.SetPreviousCursor(p.x(), p.y());
  input_.Set(rCommandEvent::Press, StateBits(e->modifiers(), e->buttons()), 0, p.x(), p.y());
  Process();
  lastPress_ = rTime::Clock();
}

void TCGraphicsFrame::MouseMove(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  windowData_.UpdateCursor(p.x(), p.y());
  input_.Set(rCommandEvent::Move, StateBits(e->modifiers(), e->buttons()), 0, p.x(), p.y());
  Process();
}

void TCGraphicsFrame::MouseUp(QMouseEvent* e) {
  const double now = rTime::Clock();
  const QPoint p = e->position().toPoint();
  windowData_.UpdateCursor(p.x(), p.y());
  int state = StateBits(e->modifiers(), e->buttons() | e->button());
  if (lastPress_ >= 0.0 && now - lastPress_ < kClickTime) state |= rCommandEvent::Click;
  input_.Set(rCommandEvent::Release, state, 0, p.x(), p.y());
  Process();
}

// --- drops ---------------------------------------------------------------

void TCGraphicsFrame::SetAllowFileDrops(bool on) {
  allowFileDrops_ = on;
  if (panel_) panel_->SetAllowFileDrops(on);
}

// Whether a drop is handled now: shell drops are further switched by the
// panel's acceptance (AllowFileDrops), catalogue drags are not.
bool TCGraphicsFrame::CanTakeDrags() const {
  rCommander* c = simContext_ ? simContext_->GetCommandManager() : nullptr;
  return c && c->GetManager().IsEnabled() && !dropBusy_;
}

// A catalogue entry is taken only outside a command's step, as the
// catalogue starts its drags and double-clicks.
bool TCGraphicsFrame::CanTakeCatalogueDrop() const {
  return CanTakeDrags() && !simContext_->GetCommandManager()->GetManager().IsInsideCommand();
}

bool TCGraphicsFrame::FileDrag(QDropEvent* e) {
  const QMimeData* data = e->mimeData();
  // Only the catalogue's own drag object is this class; the toolkit hands
  // drags from other programs over as its own data.
  if (const auto* entry = dynamic_cast<const rUriDragObject*>(data)) {
    if (!CanTakeCatalogueDrop()) {
      ShowDropInterface(nullptr);
      e->ignore();
      return true;
    }
    e->acceptProposedAction();
    const QPoint at = e->position().toPoint();
    if (e->type() == QEvent::Drop) {
      ShowDropInterface(nullptr);
      if (DropCatalogueEntry(entry->GetUri(), at)) TakeKeyboard();
    } else {
      ShowDropInterface(&at);
    }
    return true;
  }
  // Files from the shell are the panel's to take (OnDropFiles).
  return false;
}

// The source learns the drop was taken only when a file was loaded.
bool TCGraphicsFrame::PanelDroppedFiles() {
  if (DropFiles(panel_->GetDropList(), panel_->GetDropPoint()) == 0) return false;
  TakeKeyboard();
  return true;
}

// After a drop the user goes on with the component in the view (Escape,
// Delete, Ctrl+Z), not in the window the drag came from.
void TCGraphicsFrame::TakeKeyboard() {
  if (panel_) panel_->setFocus(Qt::OtherFocusReason);
}

rVector TCGraphicsFrame::FloorPointAt(const QPoint& panelPoint) const {
  rVector point(0.0);
  if (!windowData_.MapXYToFloor(panelPoint.x(), panelPoint.y(), point)) point = rVector(0.0);
  return point;
}

void TCGraphicsFrame::ShowDropInterface(const QPoint* panelPoint) {
  if (!dropInterface_) return;
  rSimInterfaceSection* section = nullptr;
  if (panelPoint && simContext_) {
    windowData_.UpdateCamera();
    section = rPlugPlayCommand::FreeSectionNear(simContext_->Simulation.GetWorld(), &windowData_, panelPoint->x(),
                                                panelPoint->y(), rPlugPlayCommand::DropRadius, nullptr);
  }
  if (!section) {
    dropInterface_->hide();
    return;
  }
  dropInterface_->setText(QString::fromUtf8(rPlugPlayCommand::SectionLabel(section).c_str()));
  dropInterface_->adjustSize();
  dropInterface_->move(*panelPoint + QPoint(14, -dropInterface_->height() - 6));
  dropInterface_->show();
  dropInterface_->raise();
}

bool TCGraphicsFrame::DropCatalogueEntry(const rUri& address, const QPoint& panelPoint) {
  if (!CanTakeCatalogueDrop()) return false;
  rCommandManager& manager = simContext_->GetCommandManager()->GetManager();
  const DropBusy busy(dropBusy_);
  FireCommandWithUriAndPoint(manager, "simLoadLayoutToPos", address, FloorPointAt(panelPoint));
  // A package or a wizard that placed nothing leaves nothing to place.
  if (auto* load = dynamic_cast<rLoadLayoutToPosCommand*>(manager.ResolveCommand("simLoadLayoutToPos"));
      load && load->PlacedNothing())
    return true;
  simContext_->GetCommandManager()->Execute(rString("simPlugPlay"));
  // Dropped over an interface, the entry connects there; elsewhere it is
  // plugged where it landed.
  if (auto* plug = dynamic_cast<rPlugPlayCommand*>(manager.ResolveCommand("simPlugPlay"))) {
    windowData_.UpdateCamera();
    plug->PlugDropAt(&windowData_, panelPoint.x(), panelPoint.y());
    RenderFull();
  }
  return true;
}

int TCGraphicsFrame::DropFiles(const QStringList& paths, const QPoint& panelPoint) {
  if (!CanTakeDrags()) return 0;
  rCommandManager& manager = simContext_->GetCommandManager()->GetManager();
  // The load commands may pump window messages: a second drop waits out
  // the first, and the flag and cursor come back however the loads end.
  const DropBusy busy(dropBusy_);
  // Every file of one drop lands at the same point.
  const rVector point = FloorPointAt(panelPoint);
  int loaded = 0;
  for (const QString& path : paths) {
    const rDropItem item = ClassifyDroppedFile(rString(path.toUtf8().toStdString()));
    // A device or a pipe is never opened; it is reported as a failed load
    // is, and plug-and-play runs after it all the same.
    if (item.kind == rDropItem::Refused) {
      ReportRefusedDrop(item);
      simContext_->GetCommandManager()->Execute(rString("simPlugPlay"));
      continue;
    }
    FireCommandWithUriAndPoint(manager, item.kind == rDropItem::Layout ? "simLoadLayoutToPos" : "simLoadGeometry",
                               item.address, point);
    // A package or a wizard that placed nothing leaves nothing to place.
    auto* load = dynamic_cast<rLoadLayoutToPosCommand*>(manager.ResolveCommand("simLoadLayoutToPos"));
    if (item.kind != rDropItem::Layout || !load || !load->PlacedNothing())
      simContext_->GetCommandManager()->Execute(rString("simPlugPlay"));
    ++loaded;
  }
  return loaded;
}
