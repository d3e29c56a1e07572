#pragma once
// The developer test frame (TdlgCTestHarness, instance "dlgTestHarness1"),
// embedded on the first page of the test harness window. It works on one 3D
// view (TCGraphicsFrame) and through it on the view's simulation context:
// cycle loops that make and drop polygon meshes, a geometry import that
// builds a component outside the layout, the 3D Studio and rendering scene
// exports of the world or the selected component, a print size check, the
// view's pixel planes and render switches, the library's test command
// ("FooCommand") and a load/save loop over one layout file.
//
// Cycle loops read "Max Cycle" as a whole number (any other text counts as
// 0) and show the running index in "Cycle Count"; the geometry loops repaint
// the counter each cycle and end with "<n> Done".
//
// Rendering scene files ("lighflow"): the text WriteScene writes, a camera
// and the world's polygons merged into one mesh of triangles with their
// materials; a world without polygon meshes writes nothing.
#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>

#include "foundation/rstring.h"
#include "foundation/rvector.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class TCGraphicsFrame;
class rCommander;
class rGeometry;
class rMyCommand;
class rSimNode;
class rStream;

class TdlgCTestHarness : public QFrame {
  Q_OBJECT
public:
  explicit TdlgCTestHarness(QWidget* owner = nullptr);
  ~TdlgCTestHarness() override;

  // The 3D view the frame works on (null: none; every action that needs it
  // then does nothing).
  void SetGraphicsFrame(TCGraphicsFrame* frame);
  TCGraphicsFrame* GetGraphicsFrame() const;

  // Shows a file dialog modally and answers the chosen file; replaceable
  // (tests answer the dialogs themselves).
  std::function<bool(QFileDialog* dialog, QString& chosen)> RunFileDialog;
  QFileDialog* GetOpenDialog() const { return openDialog_; }
  QFileDialog* GetSaveDialog() const { return saveDialog_; }

  // "Max Cycle" as a number: 0 for a text that is no whole number.
  int MaxCycles() const;
  // The folder "Geo Load" opens its dialog in: the local folder of the
  // address "Moxel.ComponentUri" when that is a "file:///" address, else
  // the working folder.
  static QString GeoLoadFolder();

  // The component the last import built (owned by the frame, never in the
  // layout), or null.
  rSimNode* GetImportedComponent() const { return imported_.get(); }
  // The test command of the library, one for the program's run; registered
  // as "FooCommand" on a command manager by the first "Extrude" there.
  static rMyCommand& FooCommand();

  // Adds a copy of every geometry set of world and the nodes below it (depth
  // first, a node before its children), placed by its node's world matrix,
  // to geometry.
  static void CollectWorldGeometry(rSimNode* world, rGeometry& geometry);

  // What the rendering scene's camera lines say.
  struct SceneCamera {
    rVector eye{0.0, 0.0, 0.0};
    rVector target{0.0, 0.0, 0.0};
    double fieldOfView = 45.0;
    double aspect = 1.0;
    double nearDistance = 1.0;
  };
  // The camera of a 3D view: the eye at the camera pose's position, the
  // target at the view's look-at point.
  static SceneCamera CameraOf(TCGraphicsFrame& frame);
  // A material name as the scene file takes it: without blanks, "#", "*",
  // "%", tabs and line breaks.
  static rString SceneName(const rString& name);
  // Writes the rendering scene of the geometry's polygon meshes (see the
  // header); nothing for a geometry without polygon meshes.
  static void WriteScene(rStream& out, const rGeometry& geometry, const SceneCamera& camera);

  // The buttons' work (the buttons call these).
  void GeoLoadClick();
  void PointsClick();
  void FacetsClick();
  void AbortClick();
  void ImportClick();
  void Export3dsClick();
  void ExportSceneClick();
  void PrintClick();
  void ShadowsClick();
  void WireframeClick();
  void ExtrudeClick();
  void BrowseComponentClick();
  void ReadSaveClick();
  // Fills the plane fields and the shadows box from the view.
  void RenderTabShow();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  rCommander* Commander() const;
  rSimNode* World() const;
  bool Choose(QFileDialog* dialog, QString& chosen);
  // Runs step for each index 0 .. MaxCycles() - 1 with the index in the
  // counter; a geometry loop repaints the counter and ends with "<n> Done".
  void Cycles(bool geometryLoop, const std::function<void(int)>& step);
  void ErrorBox(const rString& text);

  QPointer<TCGraphicsFrame> graphicsFrame_;
  QLineEdit* maxCycle_;
  QLineEdit* cycleCount_;
  QTabWidget* pages_;
  QWidget* renderPage_ = nullptr;
  QCheckBox* fullLayout_;
  QLineEdit* xSize_;
  QLineEdit* ySize_;
  QLineEdit* planes_[4];
  QCheckBox* shadows_;
  QCheckBox* wireframe_;
  QLineEdit* componentFile_;
  QLabel* statistics_[3] = {};
  QFileDialog* openDialog_;
  QFileDialog* saveDialog_;
  std::unique_ptr<rSimNode> imported_;
};
