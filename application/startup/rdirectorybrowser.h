#pragma once
// rDirectoryBrowser: a non-visual component that lets the user pick a
// folder. The options dialog holds one ("DirectoryBrowser", root brDesktop,
// title "Select a directory...") for its folder fields: it sets Title and
// InitialDir, calls Execute and on success takes FullPath.
//
// The dialog is the program's folder dialog (a QFileDialog in directory
// mode, never the desktop's native one, so tests and users without a
// desktop meet the same window; object name "DirectoryBrowserDialog"),
// modal over the active window. It honours the three things that matter
// here:
//   - Root: the top of what may be browsed. brDesktop and brDrives are the
//     whole file system; brDesktopDir, brPersonal, brFonts, brPrograms,
//     brStartMenu and brTemplates are the user's folders of that kind; the
//     other roots are no folders on this platform (recycle bin, control
//     panel, printers, network, recent, send-to, start-up), so Execute
//     answers false without showing anything, as it does for a root whose
//     folder does not exist. The dialog does not go above its root.
//   - InitialDir: the folder selected when the dialog opens, when it is an
//     existing folder under the root (else the root).
//   - Title: the dialog's caption; an empty one shows none.
// StatusText is shown above the folder list when Options holds
// bdStatusText. The other flags ask for kinds of item this platform's
// chooser does not offer (computers, printers, domains) and change nothing.
//
// Execute answers true when the user chose a folder: FolderName is its name
// (the path itself for the file-system root) and FullPath its absolute
// path. IconIndex has no system image list behind it here and is 0 for
// every chosen folder. Cancelling leaves all three as they were. GUI thread
// only.
#include <QObject>
#include <QString>

class QFileDialog;

class rDirectoryBrowser : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString InitialDir READ GetInitialDir WRITE SetInitialDir)
  Q_PROPERTY(int Options READ GetOptions WRITE SetOptions)
  Q_PROPERTY(int Root READ GetRoot WRITE SetRoot)
  Q_PROPERTY(QString Title READ GetTitle WRITE SetTitle)
  Q_PROPERTY(QString StatusText READ GetStatusText WRITE SetStatusText)
  Q_PROPERTY(QString FolderName READ GetFolderName)
  Q_PROPERTY(QString FullPath READ GetFullPath)
  Q_PROPERTY(int IconIndex READ GetIconIndex)
public:
  // The flags of Options, with the browse flag each stands for.
  enum BrowseFlag {
    bdBrowseForComputer = 0x1000,
    bdBrowseForPrinter = 0x2000,
    bdDontGoBelowDomain = 0x0002,
    bdReturnFsAncestors = 0x0008,
    bdReturnOnlyFsDirs = 0x0001,
    bdStatusText = 0x0004,
  };
  // The roots, 0 to 15 in this order.
  enum BrowseRoot {
    brRecycleBin, brControlPanel, brDesktop, brDesktopDir, brDrives, brFonts, brNetHood, brNetwork,
    brPersonal, brPrinters, brPrograms, brRecent, brSendTo, brStartMenu, brStartUp, brTemplates
  };

  explicit rDirectoryBrowser(QObject* owner = nullptr);
  ~rDirectoryBrowser() override;

  // Shows the dialog; true when the user chose a folder.
  bool Execute();

  // The folder a root stands for on this platform; empty for a root that
  // is no folder here (and for values outside the enumeration).
  static QString RootFolder(int root);

  const QString& GetInitialDir() const { return initialDir_; }
  void SetInitialDir(const QString& dir) { initialDir_ = dir; }
  // The or of BrowseFlag values.
  int GetOptions() const { return options_; }
  void SetOptions(int flags) { options_ = flags; }
  int GetRoot() const { return root_; }
  void SetRoot(int root) { root_ = root; }
  const QString& GetTitle() const { return title_; }
  void SetTitle(const QString& title) { title_ = title; }
  const QString& GetStatusText() const { return statusText_; }
  void SetStatusText(const QString& text) { statusText_ = text; }
  const QString& GetFolderName() const { return folderName_; }
  const QString& GetFullPath() const { return fullPath_; }
  int GetIconIndex() const { return iconIndex_; }

private:
  // Puts the dialog on the initial folder and shows the status text once
  // the dialog is set up (the shell's "initialised" moment).
  void Initialised(QFileDialog* dialog, const QString& root);

  QString initialDir_;
  int options_ = 0;
  int root_ = brDesktop;
  QString title_;
  QString statusText_;
  QString folderName_;
  QString fullPath_;
  int iconIndex_ = 0;
};
