#pragma once
// The options dialog ("FormOptions"): where the catalogue, its materials and
// bitmaps live and the language of the user interface ("General"), the floor,
// grid, colours and render options of the live 3D world ("3D World",
// unitoptionsworld.cpp) and the format of the simulation clock
// ("Simulation", hidden for the "ZEMO" family, whose value is still loaded
// and written).
//
// Each showing reloads every control from the environment and the live
// world, so what was typed and not applied is gone after "Cancel". "Ok" and
// "Apply" run the apply sequence: a render request, the path settings (a
// failed check stops everything and leaves the dialog open), the world
// settings, the clock format; "Ok" then closes.
//
// The two root fields hold "name,path;name,path;..." without escaping: a
// name or path holding "," or ";" cannot be written. A piece without ","
// takes its name up to the next "," (which may lie in the next piece),
// blanks around names and paths are dropped, and a piece left without a
// path (or address) is left out. A local path is a folder path
// (or an address with a scheme); a web address is resolved against the
// program's folder.
//
// Dialogs are reached through replaceable hooks so that tests can answer
// them: RunDialog runs the list editor and the add dialog built at run time,
// AskColor the colour dialog, AskFolder the folder chooser. Message boxes go
// through the foundation's dialog service. GUI thread only.
#include <QColor>
#include <QDialog>
#include <QPointer>
#include <functional>

#include "foundation/rstring.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class rDirectoryBrowser;
class rFloorSet;
class rDsgTraverser;
class rOpenGLTraverser;
class TFormMain;

class TFormOptions : public QDialog {
  Q_OBJECT
public:
  // The main window is the owner when that is one, else the application's
  // main window; there must be one.
  explicit TFormOptions(QWidget* owner = nullptr);
  ~TFormOptions() override;

  // --- hooks (tests replace them) ---
  // Runs a dialog built at run time modally; true when it was confirmed.
  std::function<bool(QDialog& dialog)> RunDialog;
  // Asks for a colour; the answer is kept as the start of the next question.
  std::function<bool(QColor& colour)> AskColor;
  // Asks for a folder with a title, starting at start; true with the
  // chosen full path in chosen, false when cancelled.
  std::function<bool(const QString& title, const QString& start, QString& chosen)> AskFolder;

  // --- "General" and "Simulation" ---
  void LoadPathSettings();
  void LoadLanguages();
  void LoadTimeScale();
  // False, with the reason shown, when a path check failed; nothing is
  // written then.
  bool ApplyPathSettings();
  void ApplyTimeScale();
  // The apply sequence of "Ok" (close true) and "Apply"; false when it
  // stopped at a check.
  bool ApplyAll(bool close);

  // --- "3D World" ---
  void LoadWorldSettings();
  void ApplyWorldSettings();
  // "Default": the controls only, nothing reaches the world.
  void ButtonDefaultClick();
  // The check of a numeric field when it is left: false when its text was
  // refused (the message shown, the last accepted value back in the field).
  bool NumericFieldExit(QLineEdit* field);

  // --- the root-list editor and the add dialog ---
  // web false: "Local Moxel:", true: "Web Moxel:".
  void EditRootList(bool web);
  // The list editor's buttons by tag: 1 Add, 2 Remove, 3 Move Up, 4 Move
  // Down, 11 the add dialog's "..."; list is the list box they act on.
  void RootListButton(int tag, QListWidget* list, bool web);

  // The colour swatches of the page: the class library's colour word
  // (0x00BBGGRR) and the world's floats (alpha 1).
  static unsigned ColourWord(const QColor& c) { return unsigned(c.red()) | unsigned(c.green()) << 8 | unsigned(c.blue()) << 16; }
  static QColor FromFloats(const float* rgb);
  static void ToFloats(const QColor& c, float out[3]);
  QColor FieldColour(QLineEdit* field) const;
  void SetFieldColour(QLineEdit* field, const QColor& c);

  // The traverser and floor set the world page works on (null when the
  // main window has no world or no view yet).
  rDsgTraverser* GetTraverser() const;
  rFloorSet* GetFloorSet() const;

  // The size-cull threshold of a traverser (pixels); the view's traverser
  // holds it, a plain traverser answers 1 and ignores a new value.
  static double GetSizeCullThreshold(rDsgTraverser* traverser);
  static void SetSizeCullThreshold(rDsgTraverser* traverser, double pixels);

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  // The "Simulation" page is shown unless the current product's family is
  // "ZEMO"; decided once, when the dialog is made.
  void ShowProductPages();
  QWidget* BuildGeneralPage();
  QWidget* BuildWorldPage();
  QWidget* BuildSimulationPage();
  void BrowseFolder(QLineEdit* field, const QString& title);
  void ChooseColour(QLineEdit* field);
  void FloorEnabling();
  void GridEnabling();
  void AddRootDialog(bool local, QListWidget* list);
  double& LastOf(QLineEdit* field);

  QPointer<TFormMain> mainForm_;
  rDirectoryBrowser* directoryBrowser_ = nullptr;
  QColor lastColour_ = Qt::white;

  QTabWidget* pages_ = nullptr;
  // General
  QLineEdit* editMaterialUri_ = nullptr;
  QLineEdit* editBitmapUri_ = nullptr;
  QLineEdit* editRootUri_ = nullptr;
  QLineEdit* editWebRootUri_ = nullptr;
  QComboBox* comboBoxLanguages_ = nullptr;
  // Simulation
  QComboBox* timeScaleComboBox_ = nullptr;
  // 3D World
  QCheckBox* checkBoxEnableFloor_ = nullptr;
  QCheckBox* checkBoxAutoResizeFloor_ = nullptr;
  QLineEdit* editFloorSizeX_ = nullptr;
  QLineEdit* editFloorSizeY_ = nullptr;
  QLabel* labelFloorSizeX_ = nullptr;
  QLabel* labelFloorSizeY_ = nullptr;
  QLabel* labelFloorColor_ = nullptr;
  QLineEdit* editFloorColor_ = nullptr;
  QPushButton* buttonSetColorFloor_ = nullptr;
  QCheckBox* checkBoxEnableGrid_ = nullptr;
  QLineEdit* editSpacingX_ = nullptr;
  QLineEdit* editSpacingY_ = nullptr;
  QLineEdit* editMajorLineWidth_ = nullptr;
  QWidget* upDownMajorLineWidth_ = nullptr;
  QComboBox* comboBoxMajorLineStyle_ = nullptr;
  QLineEdit* editMajorLineColor_ = nullptr;
  QLineEdit* editMinorLineColor_ = nullptr;
  QPushButton* buttonSetColorMajorLine_ = nullptr;
  QPushButton* buttonSetColorMinorLine_ = nullptr;
  QList<QLabel*> gridLabels_;
  QCheckBox* checkBoxTextures_ = nullptr;
  QCheckBox* checkBoxTransparencies_ = nullptr;
  QCheckBox* checkBoxGeometryOptimization_ = nullptr;
  QComboBox* comboBoxDisplayThreshold_ = nullptr;
  QLineEdit* editBgColor_ = nullptr;

  // The last accepted value of each numeric field.
  double lastSpacingX_ = 0, lastSpacingY_ = 0, lastSizeX_ = 0, lastSizeY_ = 0, lastMajorWidth_ = 0;
  // The address field of the add dialog while it is open.
  QPointer<QLineEdit> addressEdit_;
};
