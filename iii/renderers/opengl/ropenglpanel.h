#pragma once
// rOpenGLPanel: the window control the 3D views draw in, a QOpenGLWidget.
//
// The surface format comes from the "Render.Platform." settings of the
// environment (defaults are written back for missing keys). The first panel
// that gets a context creates the shared rOpenGLRenderer; every panel gets
// its own rOpenGLRenderView with its traverser. Owners hook into the life of
// the context through the On... callbacks; failures are kept as an error
// text and reported through OnError, never thrown.
#include <QOpenGLWidget>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QMimeData;
class rOpenGLRenderer;
class rOpenGLRenderView;

class rOpenGLPanel : public QOpenGLWidget {
  Q_OBJECT
public:
  // The platform settings record.
  struct Settings {
    unsigned char accelerationMode = 0;  // 0 icd, 1 mcd, 2 soft
    bool accelerationFixed = false;
    unsigned char chooseMode = 2;  // 0 auto, 1 system, 2 system_screen, 3 fix
    int pixelFormat = 1;
    int colorBits = 32;
    bool colorFixed = false;
    int depthBits = 16;
    bool depthFixed = false;
    int stencilBits = 8;
    bool stencilFixed = false;
    int accumBits = 0;
    bool accumFixed = false;
    bool stereo = false;
  };

  explicit rOpenGLPanel(QWidget* parent = nullptr);
  ~rOpenGLPanel() override;

  // Built-in defaults, then the environment (missing keys are written with
  // the defaults). A mode word that is no word of its list keeps the mode and
  // sets the error text.
  void InitDefaultSettings() { settings_ = Settings(); }
  void ReadEnvironmentValues();
  const Settings& GetSettings() const { return settings_; }
  // The surface format the settings ask for (on top of the program's
  // default format).
  QSurfaceFormat MakeFormat() const;

  rOpenGLRenderView* GetRenderView() const { return view_.get(); }
  static rOpenGLRenderer* GetRenderer();
  const QString& GetErrorText() const { return error_; }
  bool IsContextReady() const { return contextReady_; }

  // Whether the current context names the extension (the panel's context is
  // made current for the question).
  bool QueryOpenGLExtention(const char* name);

  // Files dropped from other programs (the desktop's file manager): while
  // shell drops are allowed and the panel has its context, a drag that
  // carries local files is taken; its drop fills the drop list (the paths
  // in the drag's order) and the drop point (panel coordinates), then fires
  // OnDropFiles when it is set, whose answer (false: nothing was taken) the
  // drag's source learns. Drags of anything else are left to the panel's event filters.
  void SetAllowFileDrops(bool on);
  bool GetAllowFileDrops() const { return allowFileDrops_; }
  bool IsAcceptingFiles() const { return acceptingFiles_; }
  const QStringList& GetDropList() const { return dropList_; }
  QPoint GetDropPoint() const { return dropPoint_; }

  // The mouse stall: while OnMouseStalled is set, a move with no modifier
  // key or button down that leaves the point of the last re-arming by more
  // than MouseTolerance pixels in x or in y re-arms the stall timer
  // (MouseStalledTimeOut ms); when it runs out, OnMouseStalled gets the
  // cursor's panel point, if the cursor is on the panel (edges included).
  void SetMouseTimeOut(int ms);
  int GetMouseStalledTimeOut() const { return mouseStalledTimeOut_; }
  void SetMouseTolerance(int pixels) { mouseTolerance_ = pixels; }
  int GetMouseTolerance() const { return mouseTolerance_; }
  bool IsMouseStallArmed() const { return stallTimer_.isActive(); }
  std::function<void(int x, int y)> OnMouseStalled;

  std::function<void()> OnInit;
  std::function<void()> OnContextReady;
  std::function<void()> OnPaint;
  std::function<void()> OnResize;
  std::function<void()> OnError;
  std::function<bool()> OnDropFiles;
  // Before the render view (and its traverser) goes with the context.
  std::function<void()> OnContextGone;

protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

private:
  void Fail(const QString& text);
  bool TakesFiles(const QMimeData* data) const;
  void ContextAboutToGo();
  void OnMouseTimer();

  Settings settings_;
  std::unique_ptr<rOpenGLRenderView> view_;
  QString error_;
  bool contextReady_ = false;
  bool allowFileDrops_ = true;
  // Shell drops are taken: switched on by each resize with a context and by
  // SetAllowFileDrops, off when the context goes.
  bool acceptingFiles_ = false;
  QStringList dropList_;
  QPoint dropPoint_;
  int mouseStalledTimeOut_ = 1000;
  int mouseTolerance_ = 3;
  QTimer stallTimer_;
  // The point of the last move that re-armed the stall timer.
  QPoint stallPoint_{-100, -100};
};
