#pragma once
// The developer test harness ("frmTstHarness", caption "Test Harness"): a
// window that stays on top of the main window, centred on it when shown, with
// four pages: "Old" (the test frame TdlgCTestHarness working on the main
// window's 3D view, and "Statistics", which shows the statistics window),
// "Memory" (memory marks of rMemDebug: "Mark" sets a mark and stays down, a
// second press drops it; "Dump" reports the bytes unfreed since the mark),
// "Commands" ("Dump Command List": the names registered with the main
// window's command manager, sorted, one per line, into a chosen file) and
// "Modules" (the global module list by type, by library and in detail,
// rebuilt by "Refresh Lists"). The main window's "grfTestHarness" shows it.
#include <QWidget>
#include <functional>

class QFileDialog;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TCGraphicsFrame;
class TFormMain;
class TdlgCTestHarness;

class TfrmTstHarness : public QWidget {
  Q_OBJECT
public:
  explicit TfrmTstHarness(QWidget* owner = nullptr);
  ~TfrmTstHarness() override;

  TdlgCTestHarness* GetTestFrame() const { return frame_; }
  // Hands the view to the test frame and shows the window (not modal).
  void ShowForView(TCGraphicsFrame* view);

  // Shows the save dialog modally and answers the chosen file; replaceable
  // (tests answer the dialog themselves).
  std::function<bool(QFileDialog* dialog, QString& chosen)> RunFileDialog;
  QFileDialog* GetSaveDialog() const { return saveDialog_; }

  bool IsMemoryMarked() const { return marked_; }

  // The buttons' work.
  void StatisticsClick();
  void MarkClick();
  void DumpClick();
  void DumpCommandListClick();
  void RefreshLists();
  // Writes the names of the main window's commands, sorted, one per line;
  // false (with the reason) when the file cannot be written.
  bool WriteCommandList(const QString& path, QString* error = nullptr) const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  TFormMain* main_ = nullptr;
  TdlgCTestHarness* frame_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QToolButton* mark_ = nullptr;
  QTreeWidget* types_ = nullptr;
  QTreeWidget* packages_ = nullptr;
  QTreeWidget* details_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
  bool marked_ = false;
};
