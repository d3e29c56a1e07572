#pragma once
// The main window: owner of everything that lives as long as the program
// (the command manager component, the start-up parameters, the tool windows,
// the shell's commands) and the services other windows use (commands fired
// by name, render requests, deferred callbacks, splash progress, product and
// menu listeners).
//
// Construction builds the window and runs its creation sequence: parameters,
// language, the tool windows by name (splash first, then the groups, then the
// product's tab panels), skin templates on request, colours, dialogs, the
// shell's commands, captions and hidden elements, and the run-time pointers
// "Runtime.AppPointer" and "Application.CommandManager" in the environment.
// An exception of that sequence leaves the constructor.
#include <QImage>
#include <QMainWindow>
#include <functional>
#include <memory>

#include "foundation/rstring.h"
#include "rt/rtqtable.h"

class QDockWidget;
class QFileDialog;
class QKeyEvent;
class QMenu;
class QTimer;
class rAppContext;
class rProgressDisplay;
class rSelection;
class rSimNode;
class TTextDropTarget;
struct rProductInfo;
struct rMainPeriphery;
struct rMainNotes;
struct rNoteEntry;
class NoteHandleCommand;
class rDsgElement;
class rFunctionality;
class rGeoSet;
class rLayer;
class rNote;
class rSimResource;
class rSmartPtrTarget;
template <class T, class O>
class rTSmartCallback;
class rCommander;
class rEnvironmentInfo;
class rGenericSaveDialogCommand;
class rGetPlatformDelimiterCommand;
class rGenerateMoxelMapCommand;
class rMenuContext;
class rOpenDialogCommand;
class rParameterInfo;
class rProductSelection;
class rStartup;
class rSaveDialogCommand;
class rSimContext;
class rVariable;
class TCGraphicsFrame;
struct rMainShell;

// A product-changed listener: called with the sender of the change.
using rNotifyHandler = std::function<void(QObject* sender)>;

class TFormMain : public QMainWindow {
  Q_OBJECT
public:
  // parameters: the start-up parameters to use (taken over); null reads the
  // application's command line.
  explicit TFormMain(QWidget* owner = nullptr, rParameterInfo* parameters = nullptr);
  ~TFormMain() override;

  rCommander* GetCommandManager() const { return commandManager_; }
  rParameterInfo* GetParameters() const { return parameters_; }
  rProductSelection* GetCurrentProduct() const { return currentProduct_; }
  // The program's own product, which it takes when no other was chosen by
  // the end of its creation: the ini section's name (else "Zemostudio"),
  // the program's version, family "ZEMO".
  rProductInfo OwnProduct() const;
  rEnvironmentInfo* GetCurrentSystem() const { return currentSystem_; }
  // The simulation the window owns and drives.
  rSimContext* GetSimContext() const { return simContext_; }
  // The dock site of the message panel at the bottom of the 3D view.
  QWidget* GetPanelMessages() const { return panelMessages_; }
  // The 3D view's place.
  TCGraphicsFrame* GetGraphicsFrame() const { return graphicsFrame_; }
  QFileDialog* GetOpenDialog() const { return openDialog_; }
  QFileDialog* GetSaveDialog() const { return saveDialog_; }
  QTimer* GetCallbackTimer() const { return callbackTimer_; }

  // Shows the window maximised. It covers the available area of its screen
  // also where no window manager maximises it.
  void ShowMaximizedOnScreen();

  // The program's session: a main window is made (with parameters, which
  // it owns; null reads the program's own arguments), run handed it (the
  // message loop) and destroyed, and then the start-up writes the
  // environment, so the file holds what the window and its parts store as
  // they go (the lights' last settings among it).
  static void RunSession(rStartup& startup, rParameterInfo* parameters, const std::function<void(TFormMain&)>& run);

  // Creates the named tool window (owned by this window) with skin, captions
  // and hidden elements applied to it and to each of its frames; null when
  // the name is not a tool window.
  QWidget* OpenToolForm(const rString& name);
  // Writes the skin templates of every window and frame this window owns,
  // the tool windows by name docked or not, each once, into folder; answers
  // how many pictures were written.
  int SaveSkinTemplates(const rString& folder);
  // Shows the text on the splash window when there is one.
  void ShowSplashProgress(const rString& text);
  // Gives the input focus back to the 3D view and lets the running
  // interactive command go on.
  void RunDeferredCallback();
  // Gives the keys to the widget of the view that takes them (its GL panel),
  // not to the frame around it, so Delete and Space act at once.
  void GiveViewTheKeys();
  // Redraws the world through the simulation context (and tells the view:
  // RenderRequested / DirectRenderRequested); with skipWhileAnimating
  // nothing happens while the animation runs, which redraws by itself.
  void RequestRender(bool skipWhileAnimating);
  void RequestDirectRender(bool skipWhileAnimating);
  // Listeners of product changes, called in the order added; an empty
  // handler is ignored.
  void AddProductChangedListener(rNotifyHandler handler);
  int GetProductChangedListenerCount() const { return productListeners_.Count(); }
  // Menu contexts of tool windows, merged into the main menu in this order.
  void AddMenuContext(rMenuContext* context);
  const rTQTable<rMenuContext*>& GetMenuContexts() const { return menuContexts_; }
  // Lets every menu context add its entries to the main menu, in the order
  // added (creation does this once the tool windows exist).
  void MergeMenuContexts();
  // The skin's picture of that name as read, alpha kept (null when the
  // skin has none).
  QImage LoadSkinBitmap(const rString& name);

  // --- layout files and closing (unitmainfile.cpp) ---
  // Whether the window may close: asks to save a modified world that holds
  // a component. Cancel, or a Yes whose save did not happen, keeps the
  // window open with the world unchanged.
  bool FormCloseQuery();
  // What closing does once allowed: selections cleared, simulation reset,
  // background jobs finished.
  void FormClose();
  // The caption: "<product> <version>: <layout file>" ("<Untitled>" for a
  // layout never saved).
  void UpdateCaption(rVariable* variable);
  // Product setup: caption, missing catalogue and folder keys, the save
  // commands, the snap-filter window, the render optimisation, then the
  // product listeners. Running it again adds nothing twice.
  void CurrentProductProductChanged(QObject* sender);
  // The product-dependent menu items (home pages).
  void SetupProductMenus();

  // --- main menu (unitmainmenu.cpp) ---
  // Runs the command of that name through the command manager; an unknown
  // name does nothing.
  void RunCommand(const rString& name);
  // Simulation > Reset: the simulation back to its start (a run goes on),
  // then a redraw.
  void ResetSimulationClick();
  // "grfTestHarness": hands the 3D view to the developer test window
  // ("frmTstHarness") and shows it, not modal.
  Q_INVOKABLE void ShowTestHarness();

  // --- periphery (unitmainperiph.cpp): progress, drops, the view's popup
  // menu, application contexts ---
  // The status bar's display of long operations.
  rProgressDisplay* GetProgressDisplay() const;
  // The text drop target of the 3D view ("TextDropTarget1").
  TTextDropTarget* GetTextDropTarget() const;
  // A text dropped on the 3D view at screen point (x, y): a local file or a
  // catalogue address is loaded at the floor point under it (a layout or
  // component with "simLoadLayoutToPos", anything else with
  // "simLoadGeometry"), then "simPlugPlay" runs; any other text is refused.
  // Answers whether something was loaded.
  bool TextDropTarget1Drop(QObject* sender, int x, int y, int shift, const rString& text);
  // The 3D view's popup menu ("popViews").
  QMenu* GetViewMenu() const;
  // Rebuilds the popup's object commands from the class's command table
  // (null: none).
  void BuildObjectCommandMenu(rSelection* selectionClass);
  // Rebuilds "Attachments" from the document links of node's component.
  void BuildAttachmentsMenu(rSimNode* node);
  // Application contexts: a tool window registers its own; the window in
  // front decides which one is current ("Default" when it has none).
  void RegisterAppContext(rAppContext* context);
  void ActivateFormContext(QWidget* form);
  void SetAppContext(rAppContext* context);
  // Brings the dock window that holds the context's form to the front;
  // a form that is not docked switches with SetAppContext.
  void SelectAppContext(rAppContext* context);
  rAppContext* GetCurrentAppContext() const;
  rAppContext* GetDefaultContext() const;
  // Docking: a tool window becomes a dock window of the main window at its
  // left or right side, tabbed with the others there; it can be dragged to
  // the other side or floated. Where each one stands at start is decided by
  // the window's creation. The window in front of a side decides the
  // application context.
  QDockWidget* DockToolForm(QWidget* form, Qt::DockWidgetArea area = Qt::LeftDockWidgetArea);
  // Docks the product's tab panels, the first in front.
  void DockToolForms();

  // --- notes of the components (unitmainnotes.cpp) ---
  // Every note of the world shows as a picture at the centre of its node on
  // the notes layer, which the notes-visibility command shows and hides. A
  // left click on a picture opens the note editor at the mouse, a right
  // click the notes' popup menu ("popNotes", "Delete Note"); "Add Note" on
  // the view's menu gives the node under the mouse a note.
  // The picture of a node (null for none); it is registered as a handle of
  // the note handle command.
  rDsgElement* CreateNoteBillboard(rSimNode* node);
  // A component entered / left the world: the pictures of its notes come /
  // go (the editor closes when it showed one of them).
  void AddComponentNotes(rSimResource* component);
  void RemoveComponentNotes(rSimResource* component);
  // A behaviour was made by "simCreateFunctionalityToNode": a note gets a
  // picture on the picked node and opens in the editor.
  void OnNoteCreated(rFunctionality* functionality);
  // A note died: its picture goes and the editor lets go of it.
  int OnNoteDestroyed(rSmartPtrTarget* note, rTSmartCallback<rNote, TFormMain>* callback);
  void OnNotesVisibilityChanged(bool visible);
  // Opens the note editor on note at the mouse (null hides it); the picture
  // of the note in the editor is drawn as the active one.
  void ShowNoteEditor(rNote* note);
  // The picture of this note is drawn as the active one, the others as
  // plain ones (null: none active). The note editor calls it as it shows
  // and hides.
  void MarkActiveNote(const rNote* note);
  void miAddNoteClick();
  void miDeleteNoteClick();
  // The node under the mouse when the view's menu opened (only while notes
  // show); "Add Note" is offered for it when it has no note yet.
  void UpdatePickedNode();
  rSimNode* GetPickedNode() const;
  void SetPickedNode(rSimNode* node);
  rLayer* GetNotesLayer() const;
  QMenu* GetNotesMenu() const;
  NoteHandleCommand* GetNoteHandleCommand() const;
  rDsgElement* GetNoteBillboard(const rNote* note) const;
  // The note whose picture holds the set, or null.
  rNote* FindNoteOfSet(const rGeoSet* set) const;

  // --- status bar (unitmainstatus.cpp): the selection labels and the
  // switches of the editing commands ---
  // The robot frame kinds of the frame-visibility menu ("popFrames").
  enum FrameKind { WexTools, WexBases, WexPositions, NexTools, NexBases, NexPositions, FrameKindCount };
  // Shows or hides the kind's display layer, checks its menu item and keeps
  // the state in the environment; nothing changes when the layer does not
  // exist.
  void SetFrameLayerVisible(FrameKind kind, bool visible);
  // Applies the frame visibility kept in the environment (missing keys are
  // written as shown).
  void ReadFrameVisibility();
  // The status bar follows the current selection class: its alias name and
  // what it holds (one item's name, "%1 items", or nothing).
  void OnSelectionClassChanged(rSelection* selectionClass);
  void UpdateSelectionItemLabel(rSelection* selectionClass);

signals:
  // The 3D view redraws on these (skip: not while the animation runs).
  void RenderRequested(bool skipWhileAnimating);
  void DirectRenderRequested(bool skipWhileAnimating);

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape that no widget took (a field of the parameter bar, a row of the
  // teach window) ends the command that runs, as Escape in the view does.
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Takes the window's parts apart in the order they depend on each other
  // (the destructor, and a creation that failed half-way).
  void Dismantle();
  void BuildLayout();
  void BuildMenu();
  void FormCreate();
  void ApplyColors();
  void CreateShellCommands();
  void ConnectShellEvents();

  rCommander* commandManager_ = nullptr;
  rParameterInfo* parameters_ = nullptr;
  rProductSelection* currentProduct_ = nullptr;
  rEnvironmentInfo* currentSystem_ = nullptr;
  rSimContext* simContext_ = nullptr;
  bool firstShow_ = true;
  // A close waits for the end of the operation in progress.
  bool closeDeferred_ = false;
  QWidget* panelMessages_ = nullptr;
  TCGraphicsFrame* graphicsFrame_ = nullptr;
  QFileDialog* openDialog_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
  QTimer* callbackTimer_ = nullptr;
  QTimer* progressResetTimer_ = nullptr;

  std::unique_ptr<rOpenDialogCommand> openDialogCommand_;
  std::unique_ptr<rSaveDialogCommand> saveDialogCommand_;
  std::unique_ptr<rGenericSaveDialogCommand> genericSaveDialogCommand_;
  std::unique_ptr<rGetPlatformDelimiterCommand> platformDelimiterCommand_;
  std::unique_ptr<rGenerateMoxelMapCommand> generateMoxelMapCommand_;

  // The layout file commands and the event links of the window.
  std::unique_ptr<rMainShell> shell_;

  void BuildPeriphery();
  void BuildStatusControls();
  void WatchTopPanels();
  void PositionVisibilityClick(bool down);
  std::unique_ptr<rMainPeriphery> periph_;

  void BuildNotes();
  void DropNotes();
  void AddNoteEntry(rNote* note, rDsgElement* billboard);
  const rNoteEntry* FindNoteEntry(const rNote* note) const;
  std::unique_ptr<rMainNotes> notes_;

  rTQTable<rMenuContext*> menuContexts_;
  rTQTable<rNotifyHandler> productListeners_;
};

// The main window that owner works for: owner itself when it is the main
// window, else the first main window among the top-level widgets (tool
// windows and notes are made with other owners, or none), null without one.
TFormMain* FindMainWindow(const QWidget* owner);
