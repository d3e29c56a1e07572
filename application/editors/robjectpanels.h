#pragma once
// Two panels that show the parameters of one object through an inner
// property panel (rPropertyPanel), for the dialogs of the component-modelling
// windows:
//
// rFunctionalityPropertyPanel  the parameters of one behaviour. A behaviour
//                              keeps them in its component's variable space
//                              under its own name ("Conveyor::Speed" for the
//                              behaviour Conveyor); the panel shows exactly
//                              those, labelled without the prefix, and hides
//                              those flagged HiddenInBehaviour (1024). Its
//                              height follows the rows, so a dialog can size
//                              itself; the rows are as wide as the panel.
// rFeaturePropertyPanel        the parameters of one geometry feature, from
//                              the feature's own variable space, in their
//                              order; OnPropertyChange follows edits the user
//                              wrote through a row (not every change of a
//                              value), with the edited variable. Its size
//                              hint is every row at the columns' widths.
//
// Associating with none empties a panel. Neither panel owns what it shows:
// the owner associates it anew (or with none) before the behaviour or the
// feature dies. GUI thread only; events are std::function members, an
// unassigned one is skipped.
#include <QFrame>
#include <functional>

#include "editors/rpropertypanel.h"

class QResizeEvent;
class rCommander;
class rFeatureNode;
class rFunctionality;
class rVariable;

class rFunctionalityPropertyPanel : public QFrame {
  Q_OBJECT
public:
  using NotifyEvent = std::function<void(QObject* sender)>;

  explicit rFunctionalityPropertyPanel(QWidget* owner = nullptr);
  ~rFunctionalityPropertyPanel() override;

  // Shows the parameters of f (none empties the panel).
  void Associate(rFunctionality* f);
  rFunctionality* GetFunctionality() const { return functionality_; }

  rCommander* GetCommandManager() const { return commandManager_; }
  // Stored and given to the inner panel for the rows made from now on.
  void SetCommandManager(rCommander* commander);

  // The inner panel's column widths and height.
  int GetNameWidth() const { return panel_->GetNameWidth(); }
  int GetValueWidth() const { return panel_->GetValueWidth(); }
  int GetTotalHeight() const { return panel_->GetTotalHeight(); }
  rPropertyPanel* GetPropertyPanel() const { return panel_; }

  // The inner panel's handlers.
  void PanelSetupChanged(QObject* sender);
  void HOnPropShow(QObject* sender, rVariable* variable, rPropAction& action);
  void HOnResize();

  // The rows or their layout changed; the panel's height already follows.
  NotifyEvent OnSetupChange;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void FitHeight();

  rPropertyPanel* panel_;
  rCommander* commandManager_ = nullptr;
  rFunctionality* functionality_ = nullptr;
};

class rFeaturePropertyPanel : public QFrame {
  Q_OBJECT
public:
  using VariableEvent = std::function<void(QObject* sender, rVariable* variable)>;

  explicit rFeaturePropertyPanel(QWidget* owner = nullptr);
  ~rFeaturePropertyPanel() override;

  // Shows the feature's own parameters (none empties the panel).
  void Associate(rFeatureNode* feature);
  rFeatureNode* GetFeature() const { return feature_; }

  int GetNameWidth() const { return panel_->GetNameWidth(); }
  int GetValueWidth() const { return panel_->GetValueWidth(); }
  rPropertyPanel* GetPropertyPanel() const { return panel_; }

  // The rows' height and the two columns: a layout that holds the panel
  // gives it room for every row.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The inner panel's OnPropertyEdit.
  void PropChanged(QObject* sender, rVariable* variable);

  // A row wrote the user's edit to its variable.
  VariableEvent OnPropertyChange;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  rPropertyPanel* panel_;
  rFeatureNode* feature_ = nullptr;
  // The inner panel fills this one, except while it is being associated.
  bool fill_ = true;
};
