#pragma once
// The parameter window "FormProperties" (caption "Param", application
// context "Parameters"): the parameters of the selected component on the
// tabs of an rPropertyTabControl. A hidden rCurrentResourceLabel follows the
// component selection; with exactly one component selected its parameters
// are shown, otherwise the tabs are hidden. Every change of component
// rebuilds the tabs from nothing.
//
// After an edit written through any editor of the tabs, the window does
// what the edited variable's flags ask, in this order:
//   64   the component is made unique when it shares its class, its node
//        tree is evaluated again (new geometry) and the selection's
//        highlights are refreshed;
//   128  the component is configured again (no engine);
//   256  the component is updated at the current time of its simulation's
//        engine (-1 without one);
// and then asks the main window to render. Edits that leave no component
// or no variable behind do nothing. A behaviour that throws on the way is
// reported on the message panel, naming the component and the variable;
// the render still follows.
//
// Size: the tab control's height follows its selected tab. Floating, the
// window is that height + 28 (its maximum too); docked, it fills its dock
// window, however that is resized. The tabs sit in a vertical scroll box
// ("ScrollBoxParameters"), so a component with more rows than the window is
// high can still be reached with the scroll bar, the wheel and Tab.
//
// GUI thread only; the main window must exist when the window is made.
#include <QWidget>

#include "foundation/rstring.h"

class TFormMain;
class rAppContext;
class rCurrentResourceLabel;
class rPropertyTabControl;
class QScrollArea;
class rSimResource;
class rSimResourceSelection;

class TFormProperties : public QWidget {
  Q_OBJECT
public:
  explicit TFormProperties(QWidget* owner = nullptr);
  ~TFormProperties() override;

  rPropertyTabControl* PropertyTabControl() const { return tabs_; }
  rCurrentResourceLabel* CurrentResourceLabel() const { return label_; }
  rAppContext* AppContext() const { return appContext_; }
  TFormMain* GetMainWindow() const { return main_; }
  // The component shown, or null.
  rSimResource* GetResource() const;

  void FormCreate();
  void FormShow();
  void FormHide();
  void FormResize();
  void FormDestroy();
  // The label's component changed: the tabs show it (or hide).
  void CurrentResourceLabelChanged();
  // An editor of the tabs wrote an edit.
  void PropertyTabControlValueChanged(QObject* sender);
  // The tab control laid out a tab at a new height.
  void PropertyTabControlSizeChanged();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Posts the failure of a behaviour with its reason.
  void PostApplyFailure(rSimResource* component, const rString& variable, const rString& reason);

  TFormMain* main_ = nullptr;
  rSimResourceSelection* selection_ = nullptr;
  rCurrentResourceLabel* label_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  rPropertyTabControl* tabs_ = nullptr;
  rAppContext* appContext_ = nullptr;
};
