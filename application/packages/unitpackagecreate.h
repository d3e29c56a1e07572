#pragma once
// The package create window ("FormPackageCreate"): the modal dialog in which
// the user picks component files from the catalogue roots ("Moxel.RootList",
// named by "Moxel.RootNames") and writes them into a package file. Its
// command "pkcCreatePackageDialog" (File > "Create Component Package") shows
// it and, on Create, runs "pkgCreateComponentPackage" with the checked
// files.
//
// The roots show as a tree of folders and component files (".nwm", any
// case) with tri-state check boxes: checking a folder checks everything
// below, a folder whose children differ shows mixed. A box held down shows
// mixed and acts when the mouse is released over it. The items and size
// labels count the checked components; a checked component of size 0 makes
// the size unknown ("?").
//
// A worker thread labels each listed component with its name and revision
// ("Robot 'Robot' rev. 3"), marks components without identifier and those
// the catalogue map resolves to another file, and removes files whose
// record does not open. It takes nodes from a queue (the children of an
// opened folder first) by a stable id and posts each result to the GUI
// thread, which skips nodes gone meanwhile. Create while checked files
// still wait shows "Scanning files..." and closes the window when the
// worker is through; unchecked files still waiting are not read. Folder
// walks skip a folder already on their path (a link back up).
#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "foundation/ruri.h"
#include "service/rcommand.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QFrame;
class TFormMain;
class TFormPackageCreate;
class rDirectory;
class rMenuContext;

class rCreatePackageDialogCommand : public rCommand {
public:
  explicit rCreatePackageDialogCommand(TFormPackageCreate* form);
  void StartState();

private:
  QPointer<TFormPackageCreate> form_;
};

class TFormPackageCreate : public QDialog {
  Q_OBJECT
public:
  // Node pictures (item data role ImageRole).
  enum Image { ComponentImage = 0, NoIdImage = 1, FolderImage = 2, ElsewhereImage = 3 };
  static constexpr int ImageRole = Qt::UserRole + 1;
  static constexpr int IdRole = Qt::UserRole + 2;

  explicit TFormPackageCreate(QWidget* owner = nullptr);
  ~TFormPackageCreate() override;

  // Shows the window modally and answers its result; tests replace it.
  std::function<int(TFormPackageCreate& form)> ShowModal;

  // Builds the tree from the catalogue roots and starts the labelling.
  void FormShow();
  void btnCreateClick();
  void btnCancelClick();
  void btnBrowseClick();
  void UpdateTotals();
  // The size label's text of a byte count (-1: unknown).
  static QString SizeText(std::int64_t bytes);

  // The checked component files (tree order), with their pictures.
  struct Checked {
    rUri uri;
    int image;
  };
  std::vector<Checked> CheckedFiles() const;
  const rUri& GetOutput() const { return output_; }
  // Components still waiting for their label.
  int PendingLabels() const;
  bool IsScanning() const;

  QTreeWidget* FileTree() const { return tree_; }
  QLineEdit* FileName() const { return filename_; }
  QLabel* ItemsLabel() const { return items_; }
  QLabel* SizeLabel() const { return size_; }
  QPushButton* CreateButton() const { return create_; }
  QFrame* ScanningPanel() const { return scanning_; }
  // A node's check box in the tree's viewport, and the state it is drawn
  // with: mixed while the mouse holds it down.
  QRect CheckBoxRect(QTreeWidgetItem* node) const;
  Qt::CheckState ShownCheckState(QTreeWidgetItem* node) const;
  bool IsPressedIndex(const QModelIndex& index) const { return pressed_.isValid() && index == pressed_; }
  rCreatePackageDialogCommand* GetCommand() const { return command_.get(); }

  struct Shared;  // the queue and flags the worker shares
  // The worker's results, on the GUI thread: a node's label by its id
  // (skipped when the node is gone; a record that did not open removes the
  // node), and the worker's end with the result deferred to it.
  void ApplyLabel(int id, bool opened, int image, const QString& suffix);
  void WorkerEnded(int deferred);

protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class rCreatePackageDialogCommand;
  void AddFolder(QTreeWidgetItem* node, rDirectory& folder, std::vector<rString>& path);
  void FolderExpanded(QTreeWidgetItem* node);
  void SetControlsEnabled(bool on);
  void ClearTree();
  // Forgets the pressed check box; it is drawn with its own state again.
  void ReleasePressed();

  QPointer<TFormMain> main_;
  QLineEdit* filename_ = nullptr;
  QPushButton* browse_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QPushButton* create_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* items_ = nullptr;
  QLabel* size_ = nullptr;
  QFrame* scanning_ = nullptr;
  rMenuContext* menu_ = nullptr;
  rUri output_;
  std::shared_ptr<Shared> shared_;
  std::map<int, QTreeWidgetItem*> nodes_;  // component nodes by id
  int nextId_ = 1;
  // The check box held down (column 0 of its node), and whether the press
  // that the window took is still to be released.
  QPersistentModelIndex pressed_;
  bool boxPress_ = false;
  bool closing_ = false;
  std::unique_ptr<rCreatePackageDialogCommand> command_;
};
