#pragma once
// TFrameFunctionality: the "Behavior" page of the modelling window. It lists
// the behaviours of the one node held by the node selection (none when the
// selection holds no node or several), each with its name, its friendly type
// name and the picture of its category; it renames behaviours in place,
// deletes them, and edits one behaviour in a modal properties dialog.
//
// It owns the command "simCreateFunctionality" (registered on the command
// manager by Init) through which the window's behaviour buttons add a
// behaviour to the selected node; after each run of that command the new
// behaviour is listed and its properties dialog opens.
//
// Pictures: every behaviour type the factory knows belongs to one of sixteen
// categories, and each category has a picture in ImageList1 ("Miscellaneous",
// "VariableCreator" and "Adapter" share picture 13). A type outside the table
// (a plug-in's behaviour, say) shows no picture (-1), as a null behaviour.
//
// Names: a rename in the list runs "simCheckFunctionalityName"; a taken or an
// empty name is refused with a message box and the old name stays. A name
// typed in the properties dialog is checked against every behaviour of the
// component when the field is left and applied only when the dialog closes.
// Deleting a behaviour marks the world modified; so does closing the dialog
// (OnModified).
//
// Set CommandManager, then call Init once; until then the list stays empty
// and the command is not registered. GUI thread only.
#include <QPointer>
#include <QString>
#include <functional>

#include "foundation/rstring.h"
#include "mainwindow/tframe.h"
#include "rt/rtsorted.h"
#include "scene/rcmdevent.h"
#include "simulation/commands/rfunctionalitycreatecommand.h"

class QAction;
class QDialog;
class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TImageList;
class rCommand;
class rCommander;
class rFunctionality;
class rSelection;
class rSimNode;
class rSimNodeSelection;

class TFrameFunctionality : public TFrame {
  Q_OBJECT
 public:
  using NotifyEvent = std::function<void(QObject* sender)>;
  // Runs a dialog modally and answers its result; tests replace it to drive
  // the dialog without a nested event loop.
  using DialogRunner = std::function<int(QDialog& dialog)>;

  explicit TFrameFunctionality(QWidget* owner = nullptr);
  ~TFrameFunctionality() override;

  rCommander* GetCommandManager() const;
  void SetCommandManager(rCommander* commander);
  // Connects to the node selection and registers "simCreateFunctionality";
  // once, and only when CommandManager is set.
  void Init();

  // --- what is shown ---
  rSimNode* GetNode() const { return node_; }
  rFunctionality* GetSelected() const { return selected_; }
  // The picture of f's category; -1 for null and for a type outside the
  // category table.
  int GetTypeImage(const rFunctionality* f) const;
  // The category of a behaviour type name ("" when unknown) and the picture
  // of a category (-1 when unknown).
  rString CategoryOf(const rString& type) const;
  int CategoryImage(const rString& category) const;
  const rTMap<rString, rString>& GetCategoryOfType() const { return categoryOfType_; }
  const rTMap<int, rString>& GetCategoryImages() const { return categoryImages_; }
  rFunctionalityCreateCommand& GetCreateCommand() { return createCommand_; }

  // --- handlers ---
  void NodeSelectionChanged(rSelection* selection);
  void FillList();
  void ListViewFunctionalitiesSelectItem(QTreeWidgetItem* item, bool selected);
  void ListViewFunctionalitiesDblClick();
  void ListViewFunctionalitiesEdited(QTreeWidgetItem* item, const QString& caption);
  void Delete1Click();
  void CreateCommandExecuted(rCommand* command);
  // The properties dialog's name field was left (or Enter was pressed).
  void DialogNameExit();

  // The row that shows f, or null.
  QTreeWidgetItem* RowOf(const rFunctionality* f) const;

  // --- controls ---
  QTreeWidget* ListViewFunctionalities;
  TImageList* ImageList1;
  QMenu* PopupMenu1;
  QAction* New1;
  QAction* Delete1;
  // While the properties dialog is open: the dialog and its name field.
  QDialog* PropertiesDialog() const { return dialog_; }
  QLineEdit* DialogNameEdit() const { return dialogName_; }

  NotifyEvent OnFunctionalityChanged;
  NotifyEvent OnModified;
  DialogRunner RunDialog;

 private:
  void BuildCategoryTables();
  void BuildNewMenu();
  void ShowProperties();
  void ApplyPendingRename();
  void MarkWorldModified();
  void Raise(const NotifyEvent& event);
  void NameConflict(const rString& name, bool taken);

  rSimNode* node_ = nullptr;
  rFunctionality* selected_ = nullptr;
  rSimNodeSelection* nodeSelection_ = nullptr;
  bool connected_ = false;
  bool renamePending_ = false;
  rString pendingName_;
  rEventClient links_;
  // Guarded: the window's command manager may go before the frame does.
  QPointer<rCommander> commandManager_;
  rTMap<rString, rString> categoryOfType_;
  rTMap<int, rString> categoryImages_;
  rFunctionalityCreateCommand createCommand_;
  QDialog* dialog_ = nullptr;
  QLineEdit* dialogName_ = nullptr;
  bool filling_ = false;
};
