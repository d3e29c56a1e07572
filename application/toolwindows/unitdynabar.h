#pragma once
// The parameter bar: a strip docked into the main window's PanelDynaBar
// where the user types exact values for the interactive command that runs.
// One strip per kind of command, each 30 pixels high and hidden until its
// command starts:
//
//   PanelRotate              "simRotate"        RotA, RotB, RotC (degrees)
//   PanelMove                "simTranslate"     TransX, TransY, TransZ (world)
//   PanelPlugPlay            the four plug-and-play commands, 2D/3D mode
//   PanelLightControl        "simRotateLight"   TrackBarIntensity (0..100)
//   PanelVectorLength        "utilVectorLength" rValueEditVectorLength
//   PanelDoubleValue         "utilDoubleValue"  rValueEditDoubleValue
//   PanelBoolValue           "utilBoolValue"    BoolValueCheckBox
//   PanelOsnap               "simOsnap"         rSnapX, rSnapY, rSnapZ
//   PanelTextureCoordinates  "geoAssignTextureCoordinate" ValueU, ValueV
//
// The bar follows the 13 names of FollowedNames through the commands'
// start, end and notification events; a name registered later (a plug-in)
// is followed from then on, and a name never registered leaves its strip
// hidden. An edit is written into the command at once and the view is
// drawn again. Apart from its command buttons and its Done and Reset
// buttons the bar starts and ends nothing.
//
// Modes: while a plug-and-play command runs, the translate, value, snap and
// texture commands it runs inside leave their strips alone (only the
// plug-and-play strip shows); while the light command runs, a rotate
// command inside it does the same.
//
// Angles: the rotation strip shows the WPR angles (W about X, P about Y, R
// about Z) in the convention of the product family: "ZEMO" puts R, P, W
// into A, B, C; every other family W, P, R. The family is read when the bar
// is made and again whenever the product changes.
//
// The value commands offer their values through the interfaces of
// service/rvaluecommands.h; a command registered under one of their names
// without the interface is not followed.
//
// Created by name ("FormDynaBar") with the main window as owner (else the
// application's main window is used; having none is an internal fault).
#include <QPointer>
#include <QWidget>
#include <array>
#include <cmath>
#include <functional>

#include "foundation/rmatrix.h"
#include "rt/rtcmdevent.h"
#include "service/rcommand.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;
class QToolButton;
class TFormMain;
class rCommandToolButton;
class rDsgLight;
class rValueEdit;

class TFormDynaBar : public QWidget, public rEventClient {
  Q_OBJECT
public:
  explicit TFormDynaBar(QWidget* owner = nullptr);
  ~TFormDynaBar() override;

  // The followed command names, in this order.
  enum Followed {
    Translate, Rotate, Vector, PlugPlay, ConnectAbstractInterface, ResourceSnap, ReparentResource,
    VectorLength, BoolValue, DoubleValue, Osnap, TextureCoordinate, RotateLight, FollowedCount
  };
  static const std::array<const char*, FollowedCount> FollowedNames;

  // The angle convention of a product family: the fields (A, B, C) of the
  // WPR angles (w, p, r) and back. "ZEMO": A = r, B = p, C = w; any other
  // family: A = w, B = p, C = r.
  static std::array<double, 3> FieldsOfWPR(bool zemo, double w, double p, double r);
  static std::array<double, 3> WPROfFields(bool zemo, const std::array<double, 3>& fields);
  // The fields of a rotation (GetWPR with the solution 1), and a matrix
  // whose rotation is set from the fields (position kept).
  static std::array<double, 3> FieldsOfRotation(bool zemo, const rMatrix& m);
  static rMatrix WithRotationFromFields(bool zemo, rMatrix m, const std::array<double, 3>& fields);

  TFormMain* GetMainWindow() const { return mainWindow_; }
  // The command followed under the name (null while it is not registered).
  rCommand* GetFollowed(Followed which) const { return followed_[which].command; }
  bool IsZemoFamily() const { return zemo_; }
  bool InPlugPlayMode() const { return plugPlayMode_; }
  bool InLightMode() const { return lightMode_; }

private:
  struct FollowedCommand {
    rCommand* command = nullptr;
    rEventClient links;
  };

  void BuildStrips();
  QWidget* Strip(const char* name, const char* caption, int image);
  rValueEdit* Field(QWidget* strip, const char* name, const char* hint);
  QToolButton* ResetButton(QWidget* strip, const char* name, const char* hint, int image);
  rCommandToolButton* CommandButton(QWidget* strip, const char* name, const char* command, int group, int image,
                                    const char* hint);
  QLabel* StripLabel(QWidget* strip) const;
  // Writes when the user confirms a text typed into the field; confirming
  // (or leaving) an untouched field loads the command's value instead.
  void OnTyped(rValueEdit* edit, std::function<void()> write, std::function<void()> load);
  void ShowStrip(QWidget* strip, bool visible);
  void FitHeight();

  // Follows the command registered under the name (null: forgets it).
  void OnCommandRegistered(const rString& name, rCommand* command);
  void Follow(Followed which, rCommand* command);
  int IndexOf(const rCommand* command) const;
  void OnStart(rCommand* command);
  void OnEnd(rCommand* command);
  void OnNotice(rCommand* command, rCommand::NotificationType type);
  void ApplyFamily();

  void Render();
  void LoadPosition();
  void LoadAngles();
  void LoadSnapPoint();
  void LoadTextureCoordinate();
  void RefreshVectorLength();
  void LoadLightSlider();
  void WritePosition();
  void WriteAngles();
  void WriteSnapPoint();
  void WriteTextureCoordinate();
  void SetPlugPlayChecked(bool checked);

  TFormMain* mainWindow_ = nullptr;
  std::array<FollowedCommand, FollowedCount> followed_;
  rEventClient commanderLinks_;
  bool plugPlayMode_ = false;
  bool lightMode_ = false;
  bool zemo_ = false;
  rDsgLight* light_ = nullptr;

  QWidget* panelRotate_ = nullptr;
  QWidget* panelMove_ = nullptr;
  QWidget* panelPlugPlay_ = nullptr;
  QWidget* panelLight_ = nullptr;
  QWidget* panelVectorLength_ = nullptr;
  QWidget* panelDoubleValue_ = nullptr;
  QWidget* panelBoolValue_ = nullptr;
  QWidget* panelOsnap_ = nullptr;
  QWidget* panelTexture_ = nullptr;
  std::array<rValueEdit*, 3> rot_{};
  // The angles the rotation fields showed last for the turn they showed
  // (not finite: none yet): a typed angle the command refuses brings them
  // back as they were.
  std::array<double, 3> shownAngles_{std::nan(""), std::nan(""), std::nan("")};
  std::array<double, 3> beforeTyped_{std::nan(""), std::nan(""), std::nan("")};
  std::array<rValueEdit*, 3> trans_{};
  std::array<rValueEdit*, 3> snap_{};
  std::array<rValueEdit*, 2> uv_{};
  std::array<QToolButton*, 3> rotReset_{};
  rValueEdit* vectorLength_ = nullptr;
  rValueEdit* doubleValue_ = nullptr;
  QCheckBox* boolValue_ = nullptr;
  QSlider* intensity_ = nullptr;
  QRadioButton* mode2D_ = nullptr;
  QRadioButton* mode3D_ = nullptr;
  QToolButton* vectorLengthDone_ = nullptr;
  QToolButton* osnapDone_ = nullptr;
  rCommandToolButton* toolVector_ = nullptr;
  rCommandToolButton* pnp_ = nullptr;
  rCommandToolButton* abstractInterface_ = nullptr;
};
