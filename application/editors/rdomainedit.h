#pragma once
// Small controls that enter one value of a domain (scene/rdomain.h): a free
// field whose text the domain checks (rSimpleDomainEdit), or a drop-down list
// of the values of a finite domain (rSetDomainEdit). rDomainEdit::CreateEdit
// picks the one that fits the domain; the caller sets the parent and calls
// Associate.
//
// OnChange is raised only by the user's actions, never by Associate or
// SetValue: the simple field when the user leaves it or presses Enter with a
// text the domain accepts, the list on every choice. The editor never owns
// its domain.
//
// GUI thread only.
#include <QFrame>
#include <functional>

#include "foundation/rstring.h"

class QComboBox;
class QLineEdit;
class rDomain;

class rDomainEdit : public QFrame {
  Q_OBJECT
public:
  using NotifyEvent = std::function<void(QObject* sender)>;

  explicit rDomainEdit(QWidget* owner = nullptr);

  // A set editor for a finite domain (rSetDomain), otherwise (null
  // included) a simple editor; a child of owner, not yet bound.
  static rDomainEdit* CreateEdit(rDomain* domain, QWidget* owner);

  // Stores the domain (null unbinds) and prepares the control for it.
  void Associate(rDomain* domain);
  rDomain* GetDomain() const { return domain_; }

  // The current value as text.
  virtual rString GetValue() const = 0;
  // Shows value; answers whether it was taken (nothing changes otherwise).
  virtual bool SetValue(const rString& value) = 0;

  // Raises OnChange.
  void NotifyChange();

  NotifyEvent OnChange;  // the user entered or chose a value

protected:
  virtual void Initialize(rDomain* domain) = 0;

private:
  rDomain* domain_ = nullptr;
};

// A free field: any text may be typed, the domain decides what counts.
class rSimpleDomainEdit : public rDomainEdit {
  Q_OBJECT
public:
  explicit rSimpleDomainEdit(QWidget* owner = nullptr);
  QLineEdit* GetEdit() const { return edit_; }

  rString GetValue() const override;
  // False without a domain or for a text it refuses.
  bool SetValue(const rString& value) override;

protected:
  void Initialize(rDomain*) override {}
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // The user finished typing: OnChange when the domain takes the text.
  void Finished();

  QLineEdit* edit_;
};

// A list of the values of a finite domain; other domains leave it empty.
class rSetDomainEdit : public rDomainEdit {
  Q_OBJECT
public:
  explicit rSetDomainEdit(QWidget* owner = nullptr);
  QComboBox* GetComboBox() const { return box_; }

  // The chosen value; "" when none is chosen.
  rString GetValue() const override;
  // Chooses the value equal to value; false when the list has none.
  bool SetValue(const rString& value) override;

protected:
  // Refills the list and chooses the first value.
  void Initialize(rDomain* domain) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QComboBox* box_;
  bool filling_ = false;
};
