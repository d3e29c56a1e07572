/*
 * Shows the statements of one routine as scrollable icon cells and turns mouse input into
 * selection, execution and reordering. The routine holds the real order; cells_ is a copy of it
 * with the kind and image of each statement worked out in advance, so every change to the routine
 * is followed by InitializeGrid before a statement is looked up or made current. Insertion, and a
 * mouse release that finds a statement, end in ExecuteStatement, which selects the statement and,
 * for a motion, loads the teach point and raises the execute event. Painting and hit testing share
 * one cell pitch and the scroll bar value as vertical offset.
 */
#include "teach/rwexstatementgrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "rt/rtvariable.h"
#include "simcontext/rsimcontext.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/mechanism/rjointset.h"
#include "simulation/mechanism/rkinchain.h"
#include "simulation/mechanism/rmotioninterpolator.h"
#include "simulation/wex/language/rwexactionstatements.h"
#include "simulation/wex/language/rwexframestatements.h"
#include "simulation/wex/language/rwexmotionstatement.h"
#include "simulation/wex/language/rwexprogram.h"
#include "simulation/wex/language/rwexroutine.h"
#include "simulation/wex/language/rwexruntime.h"
#include "simulation/wex/language/rwexsignalstatements.h"

namespace {

// The grid lines between cells.
constexpr int kGridLineWidth = 1;

// Used for the viewport background and for unselected cells alike, so the one-pixel gaps between
// such cells do not show.
QColor ButtonFace() { return QColor(0xF0, 0xF0, 0xF0); }

// The target name of a motion statement: the name of its marker frame.
const rString* TargetNameOf(rWexStatement* statement) {
  auto* motion = dynamic_cast<rWexMotionStatement*>(statement);
  // The pointer leads into the marker and is not a copy, so it must not outlive the statement.
  // Null tells callers that the statement is no motion.
  return motion ? &motion->GetMarker().GetName() : nullptr;
}

}  // namespace

rWexStatementGrid::rWexStatementGrid(QWidget* owner) : QAbstractScrollArea(owner) {
  // The bar is permanently visible so that a growing row count cannot change the viewport width,
  // from which resizeEvent derives the column count.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(true);
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Window, ButtonFace());
  viewport()->setPalette(p);
  // One scroll step moves exactly one row: 22 pixels of cell plus 1 of grid line.
  verticalScrollBar()->setSingleStep(CellSize + kGridLineWidth);
  setEnabled(false);
}

rWexStatementGrid::~rWexStatementGrid() = default;

// --- routine and current statement --------------------------------------------

void rWexStatementGrid::SetRoutine(rWexRoutine* routine) {
  routine_ = routine;
  setEnabled(routine != nullptr);
  controller_ = nullptr;
  // Any link of this chain may be absent. The controller then stays null, and CreateStatement
  // answers null for the two motion kinds while the other kinds still work.
  if (routine && routine->GetProgram() && routine->GetProgram()->GetExecutor())
    controller_ = routine->GetProgram()->GetExecutor()->GetController();
  // Set directly rather than through SetStatement, so showing another routine raises neither
  // OnStatmentChanged nor OnStatementSelected.
  statement_ = routine && routine->GetStatementCount() > 0 ? routine->GetStatement(0) : nullptr;
  InitializeGrid();
  SetCurrentCell(0, 0);
}

int rWexStatementGrid::GetStatementCount() const { return routine_ ? routine_->GetStatementCount() : 0; }

// Searches the cell table, not the routine, so a statement just inserted is found only after
// InitializeGrid.
int rWexStatementGrid::IndexOfStatement(const rWexStatement* statement) const {
  if (!statement) return -1;
  for (std::size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i].statement == statement) return int(i);
  return -1;
}

// The cell moves before the events are raised, so handlers already see the new statement and
// position. With 5 columns, index 7 becomes column 2, row 1. Setting the current statement again
// only moves the cell, and setting null raises OnStatmentChanged but not OnStatementSelected.
void rWexStatementGrid::SetStatement(rWexStatement* statement) {
  const bool changed = statement != statement_;
  statement_ = statement;
  const int index = std::max(IndexOfStatement(statement), 0);
  SetCurrentCell(index % columns_, index / columns_);
  if (changed) Raise(OnStatmentChanged);
  if (statement && changed) Raise(OnStatementSelected);
}

// A null or non-motion statement is only selected, because the cast then yields null. For a motion
// the execute event comes even if it was already current, so a repeated click drives the target
// again.
void rWexStatementGrid::ExecuteStatement(rWexStatement* statement) {
  SetStatement(statement);
  auto* motion = dynamic_cast<rWexMotionStatement*>(statement);
  if (!motion) return;
  // Without a teach point the event is still raised; only the copy of the target is left out.
  if (point_) {
    if (rJointSet* target = motion->GetTarget()) point_->Assign(target);
  }
  Raise(OnStatementExecute);
}

// --- making and placing statements ----------------------------------------------

rWexStatement* rWexStatementGrid::CreateStatement(int kind) {
  if (!routine_) return nullptr;
  switch (kind) {
    case StatementPtp:
    case StatementLinear: {
      // A motion needs a controller to make its point.
      if (!controller_) return nullptr;
      const rString name = GetUniqueTargetName();
      rJointSet* point = controller_->CreatePoint();
      if (!point) return nullptr;
      // The teach point is refreshed first, since the new point takes its joints from it; the
      // other order would hand over what it held before the refresh.
      if (point_) {
        point_->ReadFromController();
        point->AssignJointsOnly(point_);
      }
      // The interpolator first: choosing it replaces the point's
      // parameters by its defaults, which would drop speeds set before.
      if (rMotionInterpolator::Creator* type =
              rMotionInterpolator::FindInterpolator(kind == StatementLinear ? "Linear" : "Joint"))
        point->SetInterpolatorType(type);
      // Sets a parameter only if the point has it as a double variable. A missing one gives a null
      // cast and is skipped, so the list below may name parameters that an interpolator lacks.
      auto setSpeed = [point](const char* which, double value) {
        if (dynamic_cast<rTVariable<double>*>(point->FindParameter(which))) point->SetParameter(which, value);
      };
      setSpeed("JointSpeed", DefaultPtpSpeed);
      setSpeed("JointForce", DefaultPtpSpeed);
      if (kind == StatementLinear) {
        setSpeed("MaxSpeed", DefaultLinearSpeed);
        // The accelerations follow the default speed by a fixed factor: 1000 gives 5000.
        setSpeed("Acceleration", 5.0 * DefaultLinearSpeed);
        setSpeed("Deceleration", 5.0 * DefaultLinearSpeed);
        setSpeed("MaxAngularSpeed", DefaultLinearSpeed);
        setSpeed("AngularAcceleration", 5.0 * DefaultLinearSpeed);
        setSpeed("AngularDeceleration", 5.0 * DefaultLinearSpeed);
      }
      auto* motion = new rWexMotionStatement(point, routine_);
      // The unique name is stored on the marker, where TargetNameOf reads it for the name check
      // and for drawing.
      motion->GetMarker().SetName(name);
      return motion;
    }
    case StatementHome: return new rWexHomeStatement(routine_);
    case StatementGrasp: return new rWexGraspStatement(routine_, "");
    case StatementRelease: return new rWexReleaseStatement(routine_, "");
    case StatementSetBase: return new rWexSetBaseStatement(routine_, "");
    case StatementSetTool: return new rWexSetToolStatement(routine_, "");
    case StatementSetOutput: return new rWexSetBinStatement(routine_, DefaultOutputNumber, DefaultOutputValue);
    case StatementWaitInput: return new rWexWaitBinStatement(routine_, DefaultInputNumber, DefaultInputValue);
    case StatementCall: return new rWexCallStatement(routine_, "");
    case StatementDelay: return new rWexDelayStatement(routine_, DefaultDelay);
    case StatementComment: return new rWexCommentStatement(routine_, DefaultComment.c_str(), false);
    case StatementRemoteCall: return new rWexRemoteCallStatement(routine_, "");
    case StatementRemoteWait: return new rWexRemoteWaitStatement(routine_, "");
    case StatementHalt: return new rWexHaltStatement(routine_);
    default: return nullptr;
  }
}

// The cell table is rebuilt before the statement is executed, because SetStatement looks it up
// there and would otherwise fall back to cell 0.
int rWexStatementGrid::Insert(rWexStatement* statement, int index) {
  if (!routine_) return -1;
  const int result = routine_->InsertStatement(statement, index);
  InitializeGrid();
  ExecuteStatement(statement);
  return result;
}

void rWexStatementGrid::DeleteStatement(rWexStatement* statement) {
  if (!statement || !routine_) return;
  // Taken before the removal, as it decides which statement is current next. A statement that the
  // routine does not hold is neither removed nor deleted.
  const int index = routine_->GetIndex(statement);
  if (index < 0) return;
  routine_->RemoveStatement(statement);
  // The grid never holds a deleted statement, even for the moment the
  // cells are rebuilt; its going is still a change of the current one.
  const bool wasCurrent = statement_ == statement;
  if (wasCurrent) statement_ = nullptr;
  delete statement;
  InitializeGrid();
  // Deleting index 3 makes index 2 current; deleting index 0 keeps 0, which is now the former
  // second statement.
  rWexStatement* next = routine_->GetStatement(std::max(index - 1, 0));
  SetStatement(next);
  // statement_ was already cleared above, so SetStatement(nullptr) sees no change and stays
  // silent; the event is raised here instead.
  if (wasCurrent && !next) Raise(OnStatmentChanged);
  if (simContext_) simContext_->Render();
}

void rWexStatementGrid::Goto(int index) {
  if (!routine_) return;
  // The lower bound is applied last, so an empty routine, where the upper bound is -1, still gives
  // cell 0. Only the cell moves: statement_ stays and no event is raised.
  index = std::max(std::min(index, GetStatementCount() - 1), 0);
  SetCurrentCell(index % columns_, index / columns_);
}

// --- cells ----------------------------------------------------------------------

void rWexStatementGrid::InitializeGrid() {
  // Cells keep raw statement pointers and a cached kind, so this must run again after statements
  // are added, removed or moved, and after a motion changes its interpolator.
  cells_.clear();
  const int count = GetStatementCount();
  cells_.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    rWexStatement* s = routine_->GetStatement(i);
    const int kind = GetStatementType(s);
    cells_.push_back(Cell{s, GetTypeImageIndex(kind), kind});
  }
  RefreshGrid();
}

void rWexStatementGrid::RefreshGrid() {
  // The extra row leaves at least one empty cell behind the last statement as a drop target: with
  // 5 columns, 10 statements give 3 rows, the third one empty.
  rows_ = GetStatementCount() / columns_ + 1;
  UpdateScrollRange();
  viewport()->update();
}

int rWexStatementGrid::GetStatementType(rWexStatement* statement) {
  if (auto* motion = dynamic_cast<rWexMotionStatement*>(statement)) {
    auto* chain = dynamic_cast<rKinChain*>(motion->GetTarget());
    rMotionInterpolator::Creator* type = chain ? chain->GetInterpolatorType() : nullptr;
    // Both motion kinds share one class, so the interpolator's name tells them apart. A target
    // that is no rKinChain, or has no interpolator type, counts as point-to-point.
    return type && type->GetName() == "Linear" ? StatementLinear : StatementPtp;
  }
  if (dynamic_cast<rWexHomeStatement*>(statement)) return StatementHome;
  if (dynamic_cast<rWexGraspStatement*>(statement)) return StatementGrasp;
  if (dynamic_cast<rWexReleaseStatement*>(statement)) return StatementRelease;
  if (dynamic_cast<rWexSetBaseStatement*>(statement)) return StatementSetBase;
  if (dynamic_cast<rWexSetToolStatement*>(statement)) return StatementSetTool;
  if (dynamic_cast<rWexSetBinStatement*>(statement)) return StatementSetOutput;
  if (dynamic_cast<rWexWaitBinStatement*>(statement)) return StatementWaitInput;
  if (dynamic_cast<rWexCallStatement*>(statement)) return StatementCall;
  if (dynamic_cast<rWexDelayStatement*>(statement)) return StatementDelay;
  if (dynamic_cast<rWexCommentStatement*>(statement)) return StatementComment;
  if (dynamic_cast<rWexRemoteCallStatement*>(statement)) return StatementRemoteCall;
  if (dynamic_cast<rWexRemoteWaitStatement*>(statement)) return StatementRemoteWait;
  if (dynamic_cast<rWexHaltStatement*>(statement)) return StatementHalt;
  // Null ends here too, since each cast above fails on it.
  return StatementOther;
}

// The results are positions in Images, so the owner must fill that list in this order. -1 means no
// picture, and DrawCell then leaves the cell without one.
int rWexStatementGrid::GetTypeImageIndex(int kind) {
  switch (kind) {
    case StatementPtp: return 5;
    case StatementLinear: return 6;
    case StatementHome: return 14;
    case StatementGrasp: return 2;
    case StatementRelease: return 8;
    case StatementSetBase: return 15;
    case StatementSetTool: return 16;
    case StatementSetOutput: return 7;
    case StatementWaitInput: return 3;
    case StatementCall: return 0;
    case StatementDelay: return 9;
    case StatementComment: return 1;
    case StatementRemoteCall: return 12;
    case StatementRemoteWait: return 13;
    case StatementHalt: return 10;
    default: return -1;
  }
}

bool rWexStatementGrid::TargetNameExists(const char* name) const {
  if (!routine_) return false;
  for (int i = 0; i < routine_->GetStatementCount(); ++i) {
    const rString* target = TargetNameOf(routine_->GetStatement(i));
    if (target && *target == name) return true;
  }
  return false;
}

rString rWexStatementGrid::GetUniqueTargetName() {
  // The routine holds finitely many names, so one of count + 1 is free.
  const int count = GetStatementCount();
  for (int i = 1; i <= count + 1; ++i) {
    // The lowest gap is reused: if P1 and P3 are taken, the result is P2. Without a routine no
    // name is taken and the result is P1.
    rString name = TargetNamePrefix + rString(std::to_string(i).c_str());
    if (!TargetNameExists(name.c_str())) {
      lastTargetName_ = name;
      return name;
    }
  }
  // By the count above the loop has always returned before this point; the line only completes the
  // function.
  return lastTargetName_;
}

bool rWexStatementGrid::CellAt(QPoint at, int& column, int& row) const {
  const int pitch = CellSize + kGridLineWidth;
  // Negative positions are refused before dividing, since integer division rounds toward zero and
  // would put x = -5 into column 0.
  if (at.x() < 0 || at.y() + verticalScrollBar()->value() < 0) return false;
  column = at.x() / pitch;
  // With the bar at 23, the point (50, 10) is column 2, row 33 / 23 = 1. The row has no upper
  // limit, so callers must compare the resulting index with the statement count.
  row = (at.y() + verticalScrollBar()->value()) / pitch;
  return column < columns_;
}

QRect rWexStatementGrid::CellRect(int column, int row) const {
  const int pitch = CellSize + kGridLineWidth;
  return QRect(column * pitch, row * pitch - verticalScrollBar()->value(), CellSize, CellSize);
}

void rWexStatementGrid::SetCurrentCell(int column, int row) {
  if (column != column_ || row != row_) {
    if (column != column_) column_ = column;
    if (row != row_) row_ = row;
    viewport()->update();
  }
  // Keep the current cell in sight.
  const QRect r = CellRect(column_, row_);
  // setValue is held within the bar's range, so after a change of the row count UpdateScrollRange
  // must run before this. QRect::bottom() is the last pixel inside, hence the + 1: in a viewport
  // 100 high, a bottom of 113 scrolls by 14 and ends at 99.
  QScrollBar* bar = verticalScrollBar();
  if (r.top() < 0)
    bar->setValue(bar->value() + r.top());
  else if (r.bottom() >= viewport()->height())
    bar->setValue(bar->value() + r.bottom() - viewport()->height() + 1);
}

void rWexStatementGrid::UpdateScrollRange() {
  const int pitch = CellSize + kGridLineWidth;
  verticalScrollBar()->setPageStep(std::max(viewport()->height(), pitch));
  // Six rows are 138 pixels, so a viewport 100 high scrolls from 0 to 38; if all rows fit, the
  // range is empty.
  verticalScrollBar()->setRange(0, std::max(rows_ * pitch - viewport()->height(), 0));
}

// --- drawing --------------------------------------------------------------------

void rWexStatementGrid::DrawCell(QPainter& painter, int column, int row, bool selected, bool focused) {
  const QRect rect = CellRect(column, row);
  painter.fillRect(rect, selected || focused ? QColor(Qt::white) : ButtonFace());
  const int index = column + row * columns_;
  // Cells behind the last statement get only the background, and so do all cells while Images is
  // empty, names included.
  if (index < int(cells_.size()) && !Images.isEmpty()) {
    const Cell& cell = cells_[std::size_t(index)];
    const bool hasImage = cell.image >= 0 && cell.image < Images.size();
    if (cell.kind == StatementPtp || cell.kind == StatementLinear) {
      if (hasImage) painter.drawPixmap(rect.left() + 3, rect.top() + 8, Images[cell.image]);
      const rString* target = TargetNameOf(cell.statement);
      const QString name = target ? QString::fromUtf8(target->c_str()) : QString();
      // Shifts short names toward the middle: "P1" starts 5 pixels in, "P10" 1 pixel, longer names
      // at the edge.
      const int offset = name.size() < 3 ? 5 : name.size() == 3 ? 1 : 0;
      painter.save();
      // Holds the name to the upper 11 of the 22 pixels, so that it does not run over the lower
      // part of the icon.
      painter.setClipRect(rect.adjusted(0, 0, 0, -11));
      painter.drawText(rect.left() + offset, rect.top() + painter.fontMetrics().ascent(), name);
      painter.restore();
    } else if (hasImage) {
      painter.drawPixmap(rect.left() + 3, rect.top() + 3, Images[cell.image]);
    }
  }
  if (focused) {
    painter.save();
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so it is shrunk to
    // keep the frame inside the cell.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
  }
}

void rWexStatementGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  QFont f = painter.font();
  f.setPixelSize(9);
  painter.setFont(f);
  const int pitch = CellSize + kGridLineWidth;
  const int first = verticalScrollBar()->value() / pitch;
  // Includes a row that is only partly visible at the bottom, but none beyond the last row.
  const int last = std::min(rows_ - 1, (verticalScrollBar()->value() + viewport()->height()) / pitch);
  for (int row = first; row <= last; ++row)
    for (int column = 0; column < columns_; ++column) {
      const bool current = column == column_ && row == row_;
      const int index = column + row * columns_;
      DrawCell(painter, column, row, current, (current && hasFocus()) || index == dragFocus_);
    }
}

// --- mouse and size -------------------------------------------------------------

void rWexStatementGrid::mousePressEvent(QMouseEvent* e) {
  int column = 0;
  int row = 0;
  // Another button, or a press beside the columns, leaves the current cell where it is, and that
  // cell then counts as the start of the drag.
  if (e->button() == Qt::LeftButton && CellAt(e->position().toPoint(), column, row)) SetCurrentCell(column, row);
  startColumn_ = column_;
  startRow_ = row_;
  dragFocus_ = -1;
}

void rWexStatementGrid::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) return;
  int column = 0;
  int row = 0;
  if (!CellAt(e->position().toPoint(), column, row)) return;
  const int index = column + row * columns_;
  const int count = GetStatementCount();
  const int start = startColumn_ + startRow_ * columns_;
  // Only a cell that holds a statement and is not the start of the drag becomes highlighted.
  if (index < 0 || index >= count || index == start) return;
  // The last hover cell goes back to its normal look, the new one shows
  // focused.
  dragFocus_ = index;
  hoverIndex_ = index;
  viewport()->update();
}

void rWexStatementGrid::mouseReleaseEvent(QMouseEvent* e) {
  dragFocus_ = -1;
  viewport()->update();
  int column = 0;
  int row = 0;
  if (!CellAt(e->position().toPoint(), column, row)) {
    // Beside the columns: the drop lands behind the last statement.
    column = columns_ - 1;
    row = rows_;
  }
  dropColumn_ = column;
  dropRow_ = row;
  if (!routine_) return;
  const int count = GetStatementCount();
  int drop = column + row * columns_;
  int start = startColumn_ + startRow_ * columns_;
  // Empty cells stand for the last statement, both as drop and as start. In an empty routine both
  // become -1 and the next check ends the event.
  if (drop < 0 || drop >= count) drop = count - 1;
  if (start < 0 || start >= count) start = count - 1;
  if (drop < 0) return;
  rWexStatement* statement = routine_->GetStatement(start);
  if (start != drop) {
    routine_->RemoveStatement(statement);
    // The drop index needs no correction after the removal: moving B from 1 to 3 in A B C D E
    // leaves A C D E, and inserting before index 3 gives A C D B E.
    routine_->InsertStatement(statement, drop);
    InitializeGrid();
  }
  // A plain click has equal start and drop, skips the move and executes the clicked statement
  // here.
  ExecuteStatement(statement);
}

void rWexStatementGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // At least one column, since indices and row counts are divided by this value. A width of 120
  // holds 120 / 23 = 5 columns.
  columns_ = std::max(viewport()->width() / (CellSize + kGridLineWidth), 1);
  RefreshGrid();
}

// CellRect reads the bar's value at each painting, so a repaint alone puts the cells in their
// scrolled places.
void rWexStatementGrid::scrollContentsBy(int, int) { viewport()->update(); }
