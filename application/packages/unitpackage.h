#pragma once
// The package install window ("FormPackage"): the modal dialog in which the
// user picks which components of an opened package to install and into
// which catalogue root. The main window makes it once at start-up; it then
// answers every package the layout reader opens (rPackageReader's read
// event), owns the three package commands ("pkgExportComponentPackage",
// "pkgCreateComponentPackage", "pkgEnumMoxelComponents") registered on the
// main window's commander, and puts "Layout Components as Package" under
// File > Export.
//
// Rows: name, destination (the file the installation writes: for the
// catalogue target the file its identifier maps to, for a chosen root the
// package's path below it; a new component's free name), revision ("<None>"
// when negative) and status ("Current", "Updated", "Old", "New", judged
// against that same file); updated and new components come checked.
// Choosing another root judges the rows again. An entry of the package that cannot be used
// shows "Invalid" with the reason as its tip and cannot be checked.
// Install accepts when a row is checked or some component is updated or
// new; Cancel or closing refuses. The target: "<Automatic>" (the catalogue,
// "moxel:") or one of "Moxel.RootNames" / "Moxel.RootList".
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <memory>

#include "rt/rtcmdevent.h"
#include "simulation/commands/rpackagereader.h"

class QComboBox;
class QLabel;
class QTreeWidget;
class TFormMain;
class rCreateComponentPackageCommand;
class rEnumMoxelComponentsCommand;
class rExportComponentPackageCommand;
class rCommandAction;
class rMenuContext;

class TFormPackage : public QDialog {
  Q_OBJECT
public:
  explicit TFormPackage(QWidget* owner = nullptr);
  ~TFormPackage() override;

  // The read event's handler.
  void PackageRead(const rUri& package, rPackageReader::EntryTable& entries, bool& accept, rUri& target);

  // Shows the window modally and answers its result; tests replace it.
  std::function<int(TFormPackage& form)> ShowModal;

  QTreeWidget* ComponentList() const { return list_; }
  QComboBox* TargetBox() const { return target_; }
  QLabel* Prompt() const { return label_; }
  rMenuContext* MenuContext() const { return menu_; }
  rCommandAction* ExportAction() const { return exportAction_; }

  static const char* StatusText(int status);

private:
  // The target of the box's item: "moxel:" for "<Automatic>", else that root
  // as a folder.
  rUri TargetAt(int index) const;
  // Judges the entries for the target (unless judge is false: the reader
  // judged them for it already) and fills the rows; with keepChecks the
  // user's checks stay where the judgement did not change.
  void ShowEntries(const rUri& target, bool keepChecks, bool judge = true);

  rPackageReader::EntryTable* entries_ = nullptr;  // while a read is answered
  rEnvironment::StoreList roots_;
  bool needed_ = false;
  // The rows' pictures by status (Invalid, New, Updated, Old), made once and
  // shared by every row.
  QIcon invalidIcon_, newIcon_, updatedIcon_, oldIcon_;
  QPointer<TFormMain> main_;
  QLabel* label_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QComboBox* target_ = nullptr;
  rCommandAction* exportAction_ = nullptr;
  rMenuContext* menu_ = nullptr;
  std::unique_ptr<rExportComponentPackageCommand> export_;
  std::unique_ptr<rCreateComponentPackageCommand> create_;
  std::unique_ptr<rEnumMoxelComponentsCommand> enumerate_;
  rEventClient client_;
};
