#pragma once
// The statement grid of the teach window: the statements of one WEX routine
// as a grid of 22-pixel icon cells, row by row, as many columns as the width
// holds (at least one). A click makes a statement current and executes it
// (a motion moves the teach point to its target); dragging a statement onto
// another cell moves it there, onto a cell behind the last one to the end.
// New statements are made with the defaults below and inserted around the
// current cell.
//
// The grid owns only its cell table: routine, statements, teach point,
// controller and simulation context belong to others. The owner calls
// SetRoutine(nullptr) before the routine dies and SetPoint(nullptr) before
// the point dies.
//
// Notify events are plain std::function members called with the grid as
// sender, as the variable editors' are; an unassigned one is skipped.
//
// GUI thread only.
#include <QAbstractScrollArea>
#include <QPixmap>
#include <QVector>
#include <functional>
#include <vector>

#include "foundation/rstring.h"

class rJointSet;
class rSimContext;
class rSimController;
class rWexRoutine;
class rWexStatement;

class rWexStatementGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using NotifyEvent = std::function<void(QObject* sender)>;

  enum StatementTypes {
    StatementOther = 0,
    StatementPtp = 1,
    StatementLinear = 2,
    StatementHome = 3,
    StatementGrasp = 5,
    StatementRelease = 6,
    StatementSetBase = 7,
    StatementSetTool = 8,
    StatementSetOutput = 9,
    StatementWaitInput = 10,
    StatementCall = 11,
    StatementDelay = 12,
    StatementComment = 13,
    StatementRemoteCall = 14,
    StatementRemoteWait = 15,
    StatementHalt = 16
  };

  // Width and height of a cell.
  static constexpr int CellSize = 22;

  explicit rWexStatementGrid(QWidget* owner = nullptr);
  ~rWexStatementGrid() override;

  // --- routine and current statement ---
  // Shows routine (or none; the grid is enabled exactly with one), takes the
  // controller of its program's executor and makes its first statement
  // current.
  void SetRoutine(rWexRoutine* routine);
  rWexRoutine* GetRoutine() const { return routine_; }
  rSimController* GetController() const { return controller_; }
  void SetPoint(rJointSet* point) { point_ = point; }
  rJointSet* GetPoint() const { return point_; }
  void SetSimContext(rSimContext* context) { simContext_ = context; }

  int GetStatementCount() const;
  // Position in the cell table; -1 for none or absent.
  int IndexOfStatement(const rWexStatement* statement) const;
  // Makes statement current and moves the current cell to it (to cell 0
  // when it is not shown).
  void SetStatement(rWexStatement* statement);
  rWexStatement* GetStatement() const { return statement_; }
  // SetStatement; a motion statement then moves the teach point (when set)
  // to its target and raises OnStatementExecute.
  void ExecuteStatement(rWexStatement* statement);

  // --- making and placing statements ---
  // A new statement of the routine shown, not inserted; none without a
  // routine or for a kind not listed in StatementTypes (0 and 4 included).
  rWexStatement* CreateStatement(int kind);
  // Inserts into the routine before index (-1 appends) and executes the
  // statement; answers what the routine answers, -1 without a routine.
  int Insert(rWexStatement* statement, int index);
  int InsertFirst(rWexStatement* statement) { return Insert(statement, 0); }
  int InsertBeforeCurrent(rWexStatement* statement) { return Insert(statement, CurrentIndex()); }
  int AddAfterCurrent(rWexStatement* statement) { return Insert(statement, CurrentIndex() + 1); }
  int AddLast(rWexStatement* statement) { return Insert(statement, -1); }
  // Removes and deletes the statement; the one before it becomes current
  // (the new first one when it was first), and the context renders.
  void DeleteStatement(rWexStatement* statement);
  // Moves the current cell to index, held within the statements.
  void Goto(int index);

  // --- cells ---
  void InitializeGrid();
  void RefreshGrid();
  static int GetStatementType(rWexStatement* statement);
  static int GetTypeImageIndex(int kind);
  bool TargetNameExists(const char* name) const;
  // Prefix + 1, 2, 3 ...: the first no motion target of the routine has.
  rString GetUniqueTargetName();

  int ColumnCount() const { return columns_; }
  int RowCount() const { return rows_; }
  int Column() const { return column_; }
  int Row() const { return row_; }
  // Index of the current cell: column + row × column count.
  int CurrentIndex() const { return column_ + row_ * columns_; }
  // The cell of a point of the viewport (column, row), or false outside
  // the columns.
  bool CellAt(QPoint at, int& column, int& row) const;
  // The rectangle of a cell in viewport coordinates.
  QRect CellRect(int column, int row) const;

  // --- published properties ---
  QVector<QPixmap> Images;
  NotifyEvent OnStatmentChanged;
  NotifyEvent OnStatementSelected;
  NotifyEvent OnStatementExecute;
  rString DefaultComment = "Comment";
  double DefaultDelay = 1.0;
  int DefaultOutputNumber = 1;
  bool DefaultOutputValue = true;
  int DefaultInputNumber = 1;
  bool DefaultInputValue = true;
  bool DefaultFlyBy = false;
  double DefaultPtpSpeed = 100.0;
  double DefaultLinearSpeed = 1000.0;
  rString TargetNamePrefix = "P";

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct Cell {
    rWexStatement* statement;
    int image;
    int kind;
  };
  void DrawCell(QPainter& painter, int column, int row, bool selected, bool focused);
  void SetCurrentCell(int column, int row);
  void UpdateScrollRange();
  void Raise(const NotifyEvent& event) {
    if (event) event(this);
  }

  rWexRoutine* routine_ = nullptr;
  rSimController* controller_ = nullptr;
  rWexStatement* statement_ = nullptr;
  rJointSet* point_ = nullptr;
  rSimContext* simContext_ = nullptr;
  std::vector<Cell> cells_;
  int columns_ = 1;
  int rows_ = 1;
  int column_ = 0;
  int row_ = 0;
  int startColumn_ = 0;
  int startRow_ = 0;
  int dropColumn_ = 0;
  int dropRow_ = 0;
  int hoverIndex_ = 0;
  // The focused cell drawn while a drag passes over it; -1 for none.
  int dragFocus_ = -1;
  rString lastTargetName_;
};
