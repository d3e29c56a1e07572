#pragma once
// TCGraphicsFrame: the 3D view of the main window. It holds the OpenGL panel,
// the view camera and the view data (r3dWindowData) that the view commands
// work on, draws the simulation context's display graph on every paint, and
// turns the panel's mouse events into view input events for the command
// manager.
#include <QFrame>
#include <memory>

#include "scene/rcmdevent.h"
#include "scene/rdsgcamera.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"

class QMouseEvent;
class rOpenGLPanel;
class rOpenGLTraverser;
class rSimContext;

class TCGraphicsFrame : public QFrame {
  Q_OBJECT
public:
  explicit TCGraphicsFrame(QWidget* parent = nullptr);
  ~TCGraphicsFrame() override;

  // Binds the view to a simulation context (null unbinds): the view camera
  // joins its display graph and its render events repaint the view.
  void BindSimContext(rSimContext* context);
  rSimContext* GetSimContext() const { return simContext_; }

  rOpenGLPanel* GetPanel() const { return panel_; }
  rOpenGLTraverser* GetTraverser() const { return traverser_; }
  r3dWindowData& GetWindowData() { return windowData_; }
  rDsgCamera& GetCamera() { return camera_; }
  bool IsContextReady() const { return contextReady_; }
  int GetRenderCount() const { return renderCount_; }
  double GetLastRenderDuration() const { return lastRenderDuration_; }

  // Targets of the simulation context's render and direct-render events.
  void RenderFull();
  void RenderDirect();

  // Points the view at the places and geometry of everything below the
  // world (the floor left out) so that they fill the view. Answers whether
  // there was anything; an empty world is shown around the origin.
  bool FillWorld();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ContextReady();
  void TakeTraverser();
  void DropTraverser();
  void Paint();
  void Resized();
  void PanelError();
  void MouseDown(QMouseEvent* e);
  void MouseMove(QMouseEvent* e);
  void MouseUp(QMouseEvent* e);
  void Process();
  void SyncCamera();
  void OnRender(rSimContext*) { RenderFull(); }
  void OnDirectRender(rSimContext*) { RenderDirect(); }

  rOpenGLPanel* panel_ = nullptr;
  rOpenGLTraverser* traverser_ = nullptr;
  rSimContext* simContext_ = nullptr;
  rDsgCamera camera_{"ViewCamera"};
  r3dWindowData windowData_;
  rCommandEvent input_;
  rCommandEvent shortcutEvent_{rCommandEvent::Shortcut, 0, 32, 0, 0};
  rEventClient renderClient_;
  double lastRenderDuration_ = 0.0;
  double lastPress_ = -1.0;
  int renderCount_ = 0;
  bool contextReady_ = false;
  bool filled_ = false;
};
