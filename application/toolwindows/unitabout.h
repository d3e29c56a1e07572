#pragma once
// The about box ("FormAbout"): the product's name, version and build date,
// the contact addresses of the product family (sales on the left, support
// on the right) on the page "About", and the licence agreement with the
// acknowledgements of the libraries used on the page "Legal".
//
// The contact labels and the legal text are filled when the box is made and
// again when the current product changes; a missing contact or an unreadable
// agreement file ends the filling quietly, the rest keeping the texts of the
// design. The title and the version line are filled each time the box is
// shown. The web and mail labels open their text in the browser or the mail
// program; an empty one does nothing.
#include <QDialog>
#include <QPointer>

#include "foundation/rstring.h"

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class TFormMain;

// One address of the about box.
struct rAboutContact {
  rString Company, StreetAddress, City, PostalCode, State, Country, Phone, Fax, WebSite, Email;
};

class TFormAbout : public QDialog {
  Q_OBJECT
public:
  // The main window is the owner when that is one, else the application's
  // main window; there must be one.
  explicit TFormAbout(QWidget* owner = nullptr);
  ~TFormAbout() override;

  // The trade mark sign after the product's name wherever the box shows
  // its title.
  const QString& GetTitleSuffix() const { return titleSuffix_; }
  // "Mon D YYYY", set when the program is built.
  static QString BuildDate();

  // The first column from contact; the second from support when given
  // (else it keeps what it shows).
  void FillContacts(const rAboutContact& contact, const rAboutContact* support);
  void LabelBrowseClick(QLabel* sender);

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormShow();
  void Fill();

  QPointer<TFormMain> mainForm_;
  QString titleSuffix_;
  QTabWidget* pages_;
  QLabel* productName_;
  QPlainTextEdit* memoInfo_;
};
