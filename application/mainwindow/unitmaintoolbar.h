#pragma once
// The main tool bar ("FormMainToolBar"): the strip docked across the top of
// the main window (PanelTop). From left to right: the logo, which opens the
// product's web site; the command buttons the product's ini file lists
// ("MainToolButton1", 2, ... until an empty value: New, Open, Save,
// Splitter, Orbit, Pan, Zoom, Fill, Select, Translate, Rotate, PnP); and the
// simulation block with run/stop, reset and loop switches, the clock and the
// speed slider.
//
// The switches are pairs of pictures at one place ("imgPlayUp" /
// "imgPlayDown", ...): pressing the up picture of run starts the simulation,
// releasing on its down picture stops it; reset acts when released. The
// pictures follow the simulation's run and loop events whatever changed
// them, and do not react while the command manager is disabled.
//
// The speed knob ("imgSpeedAdjuster", 12 pixels wide in the 98-pixel
// "PanelSpeedBack") sets the simulated seconds per animation step:
//   e = A * x^B  (the environment's "CurrentProduct.Simulation.
//                SimulationSpeed.ExponentA" / "...ExponentB", both non-zero)
//     = 0.0003 * x^1.975 otherwise;
//   step = ((x + 0.001)^e - 1) * 0.1
// with x the knob's left edge in pixels (0 to 86; 40 at start). At x = 0,
// where the law gives 0, and wherever the law gives no finite number the
// step is MinimumStep: a running simulation must not stand still.
//
// Reset stops a run, puts the simulation back to its start, resets the
// command manager (ending the command in progress) and redraws; its down
// picture shows only while the button is held.
//
// The command buttons show the pictures of the image list "imlIcons32"
// (also when disabled) and, under the mouse, those of "imlIcons32Hot", by
// the image index of their kind; "imgMiddleBar" is the background of the
// buttons' panel. A skin replaces them like any window's pictures
// ("FormMainToolBar_imlIcons32_<j>.bmp", ...), and the buttons follow.
//
// Captions are shortened (never below four characters) when the tool bar is
// narrower than all buttons with full captions need, and come back in full
// when it is wide enough again.
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"

class Kinetra;
class QTimer;
class QToolBar;
class TFormMain;
class TImageList;
class rCommandButton;
class rCommandManager;

// A picture that reports presses and releases of any mouse button.
class rPicture : public QLabel {
  Q_OBJECT
public:
  // Any mouse button presses and releases a picture: the right one too,
  // which therefore opens no menu of the window over it.
  explicit rPicture(QWidget* owner = nullptr) : QLabel(owner) { setContextMenuPolicy(Qt::PreventContextMenu); }
signals:
  void Pressed();
  void Released();
  void Hovered();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
};

class TFormMainToolBar : public QWidget {
  Q_OBJECT
public:
  explicit TFormMainToolBar(QWidget* owner = nullptr);
  ~TFormMainToolBar() override;

  // The speed step of a knob position (environment exponents applied).
  static constexpr double MinimumStep = 0.001;
  static double SpeedStep(int x);
  int GetKnobPosition() const;
  // Moves the knob (limited to its range) and sets the speed step.
  void MoveKnob(int left);

  QToolBar* GetToolBar() const { return toolBar_; }
  const QStringList& GetCaptions() const { return captions_; }
  int GetFullWidth() const { return fullWidth_; }
  // Shortens or restores the captions for the present width.
  void FitCaptions();

  // Listeners of the simulation and the command manager.
  void OnRunState(Kinetra* simulation, bool running);
  void OnLooping(Kinetra* simulation, bool looping);
  void OnManagerEnabled(rCommandManager* manager, bool enabled);

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateButtons();
  // Hands the pictures of both image lists to the buttons.
  void UpdateButtonPictures();
  void Run();
  void Stop();
  void Reset();
  void OpenLogoLink();

  TFormMain* mainWindow_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QWidget* panelTools_ = nullptr;
  QLabel* middleBar_ = nullptr;
  TImageList* icons_ = nullptr;     // imlIcons32
  TImageList* iconsHot_ = nullptr;  // imlIcons32Hot
  QList<QPointer<rCommandButton>> buttons_;
  QWidget* speedBack_ = nullptr;
  rPicture* knob_ = nullptr;
  rPicture* playUp_ = nullptr;
  rPicture* playDown_ = nullptr;
  rPicture* resetUp_ = nullptr;
  rPicture* resetDown_ = nullptr;
  rPicture* loopUp_ = nullptr;
  rPicture* loopDown_ = nullptr;
  rPicture* logo_ = nullptr;
  rPicture* logoOver_ = nullptr;
  rPicture* links_ = nullptr;
  QLabel* clock_ = nullptr;
  QTimer* logoTimer_ = nullptr;
  int grabOffset_ = 0;
  rEventClient eventLinks_;
  QStringList captions_;
  bool layoutReady_ = false;
  int fullWidth_ = 0;
  int separatorCount_ = 0;
  int buttonCount_ = 0;
  bool showLoop_ = false;
  bool resetArmed_ = false;
};
