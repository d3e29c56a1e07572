// The document links window and the family of "..." button editors: new
// links are "description"/"file", only Enter stores a field, a browsed file
// becomes "file:///" and its path, starting in the documents folder; a button
// editor rebound to a variable of another class edits nothing.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QCoreApplication>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/rdialogbuttonedits.h"
#include "editors/rdocumentlinksedit.h"
#include "editors/unitpatternedit.h"
#include "editortestsupport.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/functionality/rsimpatterncontainer.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "testsupport.h"

namespace {

struct LinksEditLink {
  std::string description, uri;
  bool operator==(const LinksEditLink&) const = default;
};

std::vector<LinksEditLink> LinksEditAll(const rDocumentLinks& links) {
  std::vector<LinksEditLink> out;
  for (int i = 0; i < links.GetLinkCount(); ++i)
    out.push_back({links.GetLinkDescription(i).c_str(), links.GetLinkUri(i).c_str()});
  return out;
}

// The window shown over a links object holding one manual.
struct LinksEditFixture : zsapptest::EditorHost {
  LinksEditFixture() {
    links.AddLink("Manual", "file:///docs/manual.pdf");
    form = std::make_unique<TFormDocumentLinksEdit>(&host);
    form->show();
    form->SetDocumentLinks(&links);
  }
  QTreeWidgetItem* Row(int i) const { return form->ListViewLinks()->topLevelItem(i); }
  std::string Cell(int i, int column) const { return Row(i)->text(column).toStdString(); }
  void Select(int i) { form->ListViewLinks()->setCurrentItem(Row(i)); }
  void TypeInto(QLineEdit* edit, const char* text) {
    edit->setFocus();
    Type(edit, text);
  }

  rDocumentLinks links;
  std::unique_ptr<TFormDocumentLinksEdit> form;
};

TEST_F(LinksEditFixture, TwoNewLinksAreDescriptionAndFileAndTheLastIsSelected) {
  ASSERT_EQ(form->ListViewLinks()->topLevelItemCount(), 1);
  EXPECT_EQ(Cell(0, 0), "Manual");
  EXPECT_EQ(Cell(0, 1), "file:///docs/manual.pdf");

  QTest::mouseClick(form->NewButton(), Qt::LeftButton);
  QTest::mouseClick(form->NewButton(), Qt::LeftButton);
  EXPECT_EQ(LinksEditAll(links), (std::vector<LinksEditLink>{{"Manual", "file:///docs/manual.pdf"},
                                                            {"description", "file"},
                                                            {"description", "file"}}));
  ASSERT_EQ(form->ListViewLinks()->topLevelItemCount(), 3);
  EXPECT_EQ(form->ListViewLinks()->currentItem(), Row(2));
  EXPECT_TRUE(Row(2)->isSelected());
  EXPECT_EQ(Cell(2, 0), "description");
  EXPECT_EQ(Cell(2, 1), "file");
  EXPECT_EQ(form->NameEdit()->text().toStdString(), "description");
  EXPECT_EQ(form->FileEdit()->text().toStdString(), "file");

  // Delete takes the selected link; with none selected it does nothing.
  Select(1);
  QTest::mouseClick(form->DeleteButton(), Qt::LeftButton);
  EXPECT_EQ(links.GetLinkCount(), 2);
  EXPECT_TRUE(form->NameEdit()->text().isEmpty());
  form->ListViewLinks()->clearSelection();
  QTest::mouseClick(form->DeleteButton(), Qt::LeftButton);
  EXPECT_EQ(links.GetLinkCount(), 2);
  EXPECT_EQ(form->ListViewLinks()->topLevelItemCount(), 2);
}

TEST_F(LinksEditFixture, OnlyEnterStoresAField) {
  QTest::mouseClick(form->NewButton(), Qt::LeftButton);
  Select(0);
  EXPECT_EQ(form->NameEdit()->text().toStdString(), "Manual");

  // Typed, then another row: nothing changes.
  TypeInto(form->NameEdit(), "Service manual");
  TypeInto(form->FileEdit(), "file:///docs/service.pdf");
  Select(1);
  EXPECT_EQ(LinksEditAll(links)[0], (LinksEditLink{"Manual", "file:///docs/manual.pdf"}));
  EXPECT_EQ(Cell(0, 0), "Manual");

  // Typed and Enter: the row and the link take it.
  Select(0);
  TypeInto(form->NameEdit(), "Service manual");
  Enter(form->NameEdit());
  TypeInto(form->FileEdit(), "file:///docs/service.pdf");
  Enter(form->FileEdit());
  EXPECT_EQ(LinksEditAll(links)[0], (LinksEditLink{"Service manual", "file:///docs/service.pdf"}));
  EXPECT_EQ(Cell(0, 0), "Service manual");
  EXPECT_EQ(Cell(0, 1), "file:///docs/service.pdf");
  EXPECT_EQ(LinksEditAll(links)[1], (LinksEditLink{"description", "file"}));
  // Enter did not close the window.
  EXPECT_TRUE(form->isVisible());
}

TEST_F(LinksEditFixture, ABrowsedFileStartsInTheDocumentsFolderAndBecomesAFileAddress) {
  zstest::TempDir docs;
  const std::string folder = docs.Path().string();
  rEnvironment* env = rEnvironment::GetGlobal();
  const rStoreString before = rEnvironment::GetValue<rStoreString>(env, "Moxel.MyDocuments");
  rEnvironment::SetValue<rStoreString>(env, "Moxel.MyDocuments", rStoreString(("file://" + folder + "/").c_str()), 0);

  struct Case {
    std::string answer;  // the chosen path; empty cancels
    std::string uri;     // the link's address afterwards
  };
  const std::string file = folder + "/data sheet.pdf";
  const std::string hash = folder + "/sheet #2 100%.pdf";
  const Case cases[] = {
      {"", "file:///docs/manual.pdf"},
      {file, rUri::FromLocalPath(file.c_str()).GetString().Str()},
      // "#" and "%" stay part of the file's name.
      {hash, rUri::FromLocalPath(hash.c_str()).GetString().Str()},
  };
  Select(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    QString startedIn;
    form->RunFileDialog = [&](QFileDialog* dialog, QString& chosen) {
      startedIn = QDir(dialog->directory()).absolutePath();
      chosen = QString::fromStdString(c.answer);
      return !c.answer.empty();
    };
    QTest::mouseClick(form->BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(startedIn.toStdString(), QDir(QString::fromStdString(folder)).absolutePath().toStdString());
    EXPECT_EQ(std::string(links.GetLinkUri(0).c_str()), c.uri);
    EXPECT_EQ(Cell(0, 1), c.uri);
    EXPECT_EQ(form->FileEdit()->text().toStdString(), c.uri);
    if (!c.answer.empty()) {
      EXPECT_EQ(rUri(links.GetLinkUri(0)).GetLocalPath().Str(), c.answer);
    }
  }
  rEnvironment::SetValue<rStoreString>(env, "Moxel.MyDocuments", before, 0);
}

// Each member of the family, bound to its own reference and then to a
// variable of another class: what its button would edit.
TEST_F(LinksEditFixture, AButtonEditorBoundToAnotherClassEditsNothing) {
  rSimController controller;
  rSimPatternContainer pattern;
  rTSimSignalMap<bool> signalMap;
  rTVariable<double> other("Other");

  rTReferenceVariable<rDocumentLinks> linksVar("Links", &links);
  auto* linksEdit = Make<rDocumentLinksVarEdit>(&linksVar, "Links");
  rDocumentLinks* shown = nullptr;
  int shownCount = 0;
  linksEdit->ExecDialog = [&](QDialog* dialog) {
    auto* f = qobject_cast<TFormDocumentLinksEdit*>(dialog);
    shown = f->GetDocumentLinks();
    ++shownCount;
    // Without links every command does nothing.
    QTest::mouseClick(f->NewButton(), Qt::LeftButton);
    return int(QDialog::Accepted);
  };

  rTReferenceVariable<rSimExportList> framesVar("Frames", &controller);
  auto* framesEdit = Make<dIzuzFrameListEdit>(&framesVar, "Frames");
  rSimExportList* framesShown = nullptr;
  framesEdit->OpenDialog = [&](QWidget*, rSimExportList* l) { return framesShown = l, true; };

  rTReferenceVariable<rSimPatternContainer> patternVar("Pattern", &pattern);
  auto* patternEdit = Make<rPatternVarEdit>(&patternVar, "Pattern");
  rSimPatternContainer* patternShown = nullptr;
  patternEdit->OpenDialog = [&](QWidget*, rSimPatternContainer* p) { return patternShown = p, true; };

  rTReferenceVariable<rSimSignalMap> signalsVar("Signals", &signalMap);
  auto* signalsEdit = Make<rSignalMapEdit>(&signalsVar, "Signals");
  rSimSignalMap* signalsShown = nullptr;
  signalsEdit->OpenDialog = [&](QWidget*, rSimSignalMap* m) { return signalsShown = m, true; };

  struct Row {
    rDialogButtonVarEdit* editor;
    std::function<const void*()> shown;
    const void* object;
  };
  const Row rows[] = {
      {linksEdit, [&] { return static_cast<const void*>(shown); }, &links},
      {framesEdit, [&] { return static_cast<const void*>(framesShown); }, static_cast<rSimExportList*>(&controller)},
      {patternEdit, [&] { return static_cast<const void*>(patternShown); }, &pattern},
      {signalsEdit, [&] { return static_cast<const void*>(signalsShown); },
       static_cast<rSimSignalMap*>(&signalMap)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.editor->metaObject()->className());
    QTest::mouseClick(r.editor->GetButton(), Qt::LeftButton);
    EXPECT_EQ(r.shown(), r.object);
  }
  shown = nullptr;
  framesShown = nullptr;
  patternShown = nullptr;
  signalsShown = nullptr;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.editor->metaObject()->className());
    r.editor->Associate(&other);
    QTest::mouseClick(r.editor->GetButton(), Qt::LeftButton);
    EXPECT_EQ(r.shown(), nullptr);
  }
  EXPECT_EQ(linksEdit->GetLinks(), nullptr);
  EXPECT_EQ(framesEdit->GetFrameList(), nullptr);
  EXPECT_EQ(patternEdit->GetContainer(), nullptr);
  // The links window still opened, empty, and its New changed nothing:
  // only the first showing, with the links, added one.
  EXPECT_EQ(shownCount, 2);
  EXPECT_EQ(links.GetLinkCount(), 2);
}

// The links and pattern windows are made at each click and open at the
// centre of the screen, not wherever the window system puts a child of the
// parameter window.
TEST_F(LinksEditFixture, TheLinksAndPatternWindowsOpenAtTheScreenCentre) {
  rSimPatternContainer pattern;
  rTReferenceVariable<rDocumentLinks> linksVar("Links", &links);
  rTReferenceVariable<rSimPatternContainer> patternVar("Pattern", &pattern);
  auto* linksEdit = Make<rDocumentLinksVarEdit>(&linksVar, "Links");
  auto* patternEdit = Make<rPatternVarEdit>(&patternVar, "Pattern");
  // The rows sit in the top left corner of the screen.
  host.move(0, 0);
  std::vector<std::string> opened;
  auto atCentre = [&opened](QDialog* dialog) {
    opened.push_back(dialog->objectName().toStdString());
    QScreen* screen = dialog->screen();
    EXPECT_NE(screen, nullptr);
    if (!screen) return int(QDialog::Rejected);
    const QPoint off = dialog->frameGeometry().center() - screen->availableGeometry().center();
    EXPECT_LE(off.manhattanLength(), 2) << dialog->objectName().toStdString() << " off by " << off.x() << ","
                                        << off.y();
    return int(QDialog::Accepted);
  };
  linksEdit->ExecDialog = atCentre;
  const std::function<int(QDialog*)> previousExec = TFormPatternEdit::Exec;
  TFormPatternEdit::Exec = atCentre;
  QTest::mouseClick(linksEdit->GetButton(), Qt::LeftButton);
  QTest::mouseClick(patternEdit->GetButton(), Qt::LeftButton);
  TFormPatternEdit::Exec = previousExec;
  EXPECT_EQ(opened, (std::vector<std::string>{"FormDocumentLinksEdit", "FormPatternEdit"}));
}

// The panel may let go of a row while its window is shown modally (it
// deletes rows from the event loop): the window goes with the row, and the
// click touches neither afterwards.
TEST_F(LinksEditFixture, ARowLetGoWhileItsWindowIsOpenTakesTheWindowWithIt) {
  rSimController controller;
  rTReferenceVariable<rDocumentLinks> linksVar("Links", &links);
  rTReferenceVariable<rSimController> jointsVar("Joints", &controller);
  auto* linksEdit = Make<rDocumentLinksVarEdit>(&linksVar);
  auto* jointsEdit = Make<rJointVarEdit>(&jointsVar);
  QPointer<QDialog> window;
  auto letGo = [&](rVariableEdit* row) {
    return [&window, row](QDialog* dialog) {
      window = dialog;
      row->deleteLater();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return int(QDialog::Rejected);
    };
  };
  linksEdit->ExecDialog = letGo(linksEdit);
  jointsEdit->ExecDialog = letGo(jointsEdit);
  for (rDialogButtonVarEdit* row : {static_cast<rDialogButtonVarEdit*>(linksEdit), static_cast<rDialogButtonVarEdit*>(jointsEdit)}) {
    QPointer<rDialogButtonVarEdit> alive = row;
    row->OnButtonClick();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(window.isNull());
  }
}

// What a window changed goes straight into the object; when the window is
// done, the row tells its owner (the parameter window rebuilds and redraws
// the component then). A row let go while its window was up says nothing.
TEST_F(LinksEditFixture, ARowTellsItsOwnerWhenItsWindowIsDone) {
  rSimController controller;
  rTReferenceVariable<rSimController> jointsVar("Joints", &controller);
  for (bool letGo : {false, true}) {
    SCOPED_TRACE(letGo);
    QPointer<rJointVarEdit> row = Make<rJointVarEdit>(&jointsVar);
    int edited = 0;
    row->OnEdited = [&edited](QObject*) { ++edited; };
    row->ExecDialog = [&row, letGo](QDialog*) {
      if (letGo) {
        row->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
      return int(QDialog::Accepted);
    };
    QTest::mouseClick(row->GetButton(), Qt::LeftButton);
    EXPECT_EQ(edited, letGo ? 0 : 1);
    EXPECT_EQ(row.isNull(), letGo);
  }
}

TEST_F(LinksEditFixture, TheFamilyLaysOutItsLabelAndButton) {
  rSimController controller;
  rTReferenceVariable<rDocumentLinks> linksVar("Links", &links);
  rTReferenceVariable<rSimController> jointsVar("Joints", &controller);
  rTReferenceVariable<rSimExportList> framesVar("Frames", &controller);
  struct Case {
    rDialogButtonVarEdit* editor;
    int nameMargin;   // MinNameWidth over the label's own width
    int labelWidth;   // at NameWidth 120
  };
  const Case cases[] = {
      {Make<rDocumentLinksVarEdit>(&linksVar, "Document links"), 16, 112},
      {Make<rJointVarEdit>(&jointsVar, "Document links"), 8, 112},
      {Make<dIzuzFrameListEdit>(&framesVar, "Document links"), 0, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editor->metaObject()->className());
    EXPECT_EQ(c.editor->height(), 21);
    EXPECT_EQ(c.editor->GetMinNameWidth(), c.editor->GetLabel()->sizeHint().width() + c.nameMargin);
    EXPECT_EQ(c.editor->GetMinValueWidth(), 21);
    c.editor->SetNameWidth(120);
    c.editor->SetValueWidth(60);
    EXPECT_EQ(c.editor->GetLabel()->width(), c.labelWidth);
    EXPECT_EQ(c.editor->GetButton()->geometry(), QRect(c.editor->width() - 21, 0, 21, 21));
    c.editor->SetEnabled(false);
    EXPECT_FALSE(c.editor->GetButton()->isEnabled());
  }
}

}  // namespace
