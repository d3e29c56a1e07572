#pragma once
// The component wizard window ("FormWizard"): runs a wizard file
// (toolwindows/rwizard.h). Opening a wizard file anywhere in the program
// reaches RunWizard through the wizard reader's read event: the web files are
// copied into a folder of the run's own (rWizardFolder, removed when the run
// ends), the pages are shown one
// after the other (the web page on the left, a column of editors of the
// template component on the right) and Finish puts the template, as edited,
// into the world; the read then answers it. Cancel, Escape or closing the
// window destroys the template and the read answers nothing.
//
// The editors write straight into the template: going back a page shows the
// values as they are now. The column holds, in the order of the page's
// actions, one editor per matching variable and a "Component Name" row that
// renames the component on Enter or when it loses the focus.
//
// The web page is a QTextBrowser, as in the catalogue: it runs no script,
// follows no link, and shows a page only once its markup passed the
// catalogue's checks (catalogue/rwebmarkup.h) and the helper read and laid
// it out within its bounds (catalogue/rweblayout.h), with the pictures and
// style sheets the page names read from the run's folder only, each once.
//
// GUI thread only; the wizard runs in a modal loop inside the read.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rcmdevent.h"
#include "wizard/rwizard.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTextBrowser;
class TFormMain;
class rCommand;
class rComponentData;
class rSimWorldSelection;
class rCommandManager;
class rInfoObject;
class rSimNode;
class rSimResource;
class rSimResourceClass;
class rStream;
class rWizard;
class rWizardPage;
class rWebPageView;

class TFormWizard : public QDialog {
  Q_OBJECT
public:
  static constexpr int ControlHeight = 53;   // the button strip
  static constexpr int SplitterWidth = 3;
  static constexpr int CaptionAllowance = 26;
  static constexpr int RowHeight = 21;       // the component name row
  static constexpr int MinColumn = 20;       // name and value columns are held
  static constexpr int MaxColumn = 256;      // between these

  explicit TFormWizard(QWidget* owner = nullptr);
  ~TFormWizard() override;

  // The reader's read event: runs the wizard of the stream modally; result
  // is the finished component, or null when there is none.
  void RunWizard(rStream* stream, rSimNode* parent, rInfoObject* info, rSimNode*& result);

  void ShowPage();
  void ButtonBackClick();
  void ButtonNextClick();
  void ButtonCancelWizardClick();
  // Puts the template into the world, ends the wizard and empties the
  // temporary folder of the web files.
  void Finish();

  rWizard* GetWizard() const { return wizard_.get(); }
  int GetPageIndex() const { return pageIndex_; }
  // The editor column of the page shown.
  int GetNameWidth() const { return nameWidth_; }
  int GetValueWidth() const { return valueWidth_; }
  int GetColumnWidth() const { return columnWidth_; }
  int GetColumnHeight() const { return columnHeight_; }
  QLineEdit* GetComponentNameEdit() const { return nameEdit_; }
  // The address the web page was shown from (empty: none).
  const QString& GetPageAddress() const { return pageAddress_; }
  QTextBrowser* GetWebPage() const { return webPage_; }
  // The folder of the run's web files (not made while no wizard runs).
  const rWizardFolder* GetFolder() const { return &folder_; }

  // The modal run (tests replace it); answers the dialog's result.
  std::function<int(TFormWizard&)> RunModal;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildColumn(rWizardPage* page);
  void ShowWebPage(rWizardPage* page);
  // Names the component as the name field shows it (Enter, leaving the
  // field, leaving the page, Finish).
  void RenameComponent();
  void DropWizard();
  // When the load that read the wizard ends, it has recorded the wizard
  // file as the placed component's source, or (nothing placed) as the
  // layout's address: the template's file, and the layout's address and
  // record as they were, are put back, so that no save ever writes over the
  // wizard file.
  void OnLoadEnded(rCommand* command);
  rSimWorldSelection* WorldSelection() const;

  TFormMain* main_ = nullptr;
  rCommandManager* manager_ = nullptr;
  std::unique_ptr<rWizard> wizard_;
  int pageIndex_ = 0;
  bool running_ = false;
  rSimResource* result_ = nullptr;

  int nameWidth_ = 8;
  int valueWidth_ = 8;
  int columnWidth_ = 0;
  int columnHeight_ = 0;
  QFrame* nameRow_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  rSimResource* renamed_ = nullptr;

  QString pageAddress_;
  rWizardFolder folder_;
  QFrame* panelPage_ = nullptr;
  QTextBrowser* webPage_ = nullptr;
  rWebPageView* webView_ = nullptr;  // the same view (runs no script, reads nothing itself)
  QSplitter* splitter_ = nullptr;
  QFrame* panelPropBase_ = nullptr;
  QFrame* panelProperties_ = nullptr;
  QFrame* panelControl_ = nullptr;
  QPushButton* buttonBack_ = nullptr;
  QPushButton* buttonNext_ = nullptr;
  QPushButton* buttonCancel_ = nullptr;

  rEventClient readerLink_;
  rEventClient loadLink_;
  rTSmartPtr<rSimResourceClass> placedClass_;
  rUri templateSource_;
  rUri layoutUri_;
  rTSmartRefPtr<rComponentData> layoutRecord_;
};
