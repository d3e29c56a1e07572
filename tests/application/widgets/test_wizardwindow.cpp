// The component wizard window in a real main window (offscreen), reached by
// opening a wizard file: the editor column of each page (which variables,
// labels, the name row, its measures), the form's size, renaming, and what
// Finish and Cancel leave in the world and in the temporary folder.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "catalogue/rweblayout.h"
#include "catalogue/unitbrowser.h"
#include "commands/rcommander.h"
#include "editors/rscalaredits.h"
#include "editors/rvariableedit.h"
#include "editortestsupport.h"
#include "filedialogstubs.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "messagecollector.h"
#include "rt/rtcmdevent.h"
#include "rt/rtvariable.h"
#include "scene/rvariable.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "wizard/rwizard.h"
#include "wizard/unitwizard.h"
#include "wizardtestsupport.h"

namespace {

namespace fs = std::filesystem;

struct WizardWindowTest : ::testing::Test {
  WizardWindowTest() {
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    form = qobject_cast<TFormWizard*>(GetFormByName("FormWizard"));
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  rSimNode* World() { return window->GetSimContext()->Simulation.GetWorld(); }
  rSimWorldSelection* WorldSel() {
    return dynamic_cast<rSimWorldSelection*>(window->GetSimContext()->FindSelection(rSimWorldSelection::ClassID));
  }
  // Opens the wizard file as File > Open does; drive runs while the
  // window is up.
  void Run(const zsapptest::WizardFiles& files, std::function<void(TFormWizard&)> drive) {
    form->RunModal = [drive](TFormWizard& f) {
      f.show();
      drive(f);
      return 0;
    };
    Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(files.WizardUri()));
  }
  static QList<rVariableEdit*> Editors(TFormWizard& f) { return f.findChildren<rVariableEdit*>(); }
  static QPushButton* Button(TFormWizard& f, const char* name) { return f.findChild<QPushButton*>(name); }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TFormWizard* form = nullptr;
  zsapptest::LoggedBoxes boxes;
};

}  // namespace

TEST_F(WizardWindowTest, PagesShowTheirEditorsAndFinishPlacesTheEditedTemplate) {
  zsapptest::WizardFiles files(tmp);
  rSimResource* crate = nullptr;
  bool ran = false;
  fs::path copies;
  Run(files, [&](TFormWizard& f) {
    ran = true;
    ASSERT_TRUE(f.GetWizard());
    crate = f.GetWizard()->GetTemplate();
    ASSERT_TRUE(crate) << "template loaded";
    EXPECT_EQ(crate->GetParent(), nullptr) << "outside the layout while the wizard runs";
    EXPECT_EQ(zsapptest::ComponentCount(*window), 0);
    // The web files were copied with both kinds of separator, into a folder
    // of this run's own.
    ASSERT_TRUE(f.GetFolder()->IsMade());
    copies = f.GetFolder()->GetPath().c_str();
    EXPECT_EQ(copies.parent_path(), files.TempFolder());
    EXPECT_TRUE(fs::is_regular_file(copies / "web" / "front.html"));
    EXPECT_TRUE(fs::is_regular_file(copies / "web" / "img" / "size.html"));

    // Page 1: Speed labelled by its display name, then the name row.
    EXPECT_EQ(f.windowTitle().toStdString(), "Speed and name");
    EXPECT_NE(f.GetWebPage()->toPlainText().toStdString().find("Crate wizard"), std::string::npos);
    EXPECT_TRUE(f.GetPageAddress().endsWith(QString::fromStdString(copies.filename().string() + "/web/front.html")))
        << f.GetPageAddress().toStdString();
    QList<rVariableEdit*> editors = Editors(f);
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors[0]->GetEditLabel().Str(), "Belt speed");
    auto* speed = dynamic_cast<rTVariable<double>*>(editors[0]->GetVariable());
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed, crate->GetVariableSpace()->Find("Speed"));
    ASSERT_TRUE(f.GetComponentNameEdit());
    EXPECT_EQ(f.GetComponentNameEdit()->text().toStdString(), "Crate");
    EXPECT_FALSE(Button(f, "ButtonBack")->isEnabled());
    EXPECT_EQ(Button(f, "ButtonNext")->text().toStdString(), "Next");
    // Sized from the page and the column.
    EXPECT_EQ(f.width(), 500 + 3 + f.GetColumnWidth());
    EXPECT_EQ(f.height(), std::max(300, f.GetColumnHeight()) + 53 + 26);
    EXPECT_GE(f.GetNameWidth(), 20);
    EXPECT_LE(f.GetNameWidth(), 256);

    // An edit through the editor lands in the template; Enter renames.
    auto* field = qobject_cast<rDoubleVarEdit*>(editors[0]);
    ASSERT_TRUE(field);
    zsapptest::EditorHost::Type(field->GetEdit(), "42");
    QTest::keyClick(field->GetEdit(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(speed->GetValue(), 42);
    f.GetComponentNameEdit()->setText("Big crate");
    QTest::keyClick(f.GetComponentNameEdit(), Qt::Key_Return);
    EXPECT_STREQ(crate->GetName(), "Big crate");
    // A name typed without Enter and without leaving the field names
    // nothing.
    f.GetComponentNameEdit()->selectAll();
    QTest::keyClicks(f.GetComponentNameEdit(), "Bigger crate");

    // Page 2: the feature's Length; the missing feature adds nothing.
    Button(f, "ButtonNext")->click();
    EXPECT_STREQ(crate->GetName(), "Big crate");
    EXPECT_EQ(f.GetPageIndex(), 1);
    EXPECT_EQ(f.windowTitle().toStdString(), "Size");
    editors = Editors(f);
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors[0]->GetEditLabel().Str(), "Length");
    EXPECT_EQ(f.GetComponentNameEdit(), nullptr);
    EXPECT_TRUE(Button(f, "ButtonBack")->isEnabled());
    EXPECT_EQ(Button(f, "ButtonNext")->text().toStdString(), "Finish");
    EXPECT_EQ(f.width(), 320 + 3 + f.GetColumnWidth());
    EXPECT_EQ(f.height(), std::max(400, f.GetColumnHeight()) + 53 + 26);

    // Back shows the template's values as they are now.
    Button(f, "ButtonBack")->click();
    editors = Editors(f);
    ASSERT_EQ(editors.size(), 1);
    auto* again = qobject_cast<rDoubleVarEdit*>(editors[0]);
    ASSERT_TRUE(again);
    EXPECT_DOUBLE_EQ(again->GetEdit()->text().toDouble(), 42);
    // The name row offers the action's name again; the component keeps
    // the name it was given.
    ASSERT_TRUE(f.GetComponentNameEdit());
    EXPECT_EQ(f.GetComponentNameEdit()->text().toStdString(), "Crate");
    Button(f, "ButtonNext")->click();
    Button(f, "ButtonNext")->click();  // Finish
  });
  ASSERT_TRUE(ran);
  ASSERT_EQ(zsapptest::ComponentCount(*window), 1);
  rSimNode* placed = zsapptest::FindNode(World(), "Big crate");
  ASSERT_EQ(placed, crate) << crate->GetName();
  auto* speed = dynamic_cast<rTVariable<double>*>(crate->GetVariableSpace()->Find("Speed"));
  ASSERT_TRUE(speed);
  EXPECT_DOUBLE_EQ(speed->GetValue(), 42);
  EXPECT_EQ(form->GetWizard(), nullptr);
  // The component remembers its template's file, not the wizard's.
  const std::string source = crate->GetResourceClass()->GetSourceUri().GetString().Str();
  EXPECT_TRUE(source.ends_with("/wizard/crate.rsc")) << source;
  // The copied files are gone with their folder.
  EXPECT_FALSE(fs::exists(copies));
  EXPECT_TRUE(fs::is_empty(files.TempFolder()));
}

// The name row offers the wizard's name: leaving the field (here by a click
// on Next) names the component as the field shows it; a field the user never
// entered names nothing, and the component keeps its template's name.
TEST_F(WizardWindowTest, OnlyLeavingTheFieldOrEnterNamesTheComponent) {
  const char* const pages =
      "<WizardPage>\n<Description>Name</Description>\n<Actions>\n"
      "<ComponentNameAction><ComponentName>Crate 2000</ComponentName></ComponentNameAction>\n"
      "</Actions>\n</WizardPage>\n"
      "<WizardPage>\n<Description>Done</Description>\n</WizardPage>\n";
  zsapptest::WizardFiles files(tmp, pages);
  const struct {
    const char* name;
    bool enterField;
    const char* placed;
  } cases[] = {
      {"field entered and left", true, "Crate 2000"},
      {"field never entered", false, "Crate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rSimResource* crate = nullptr;
    Run(files, [&](TFormWizard& f) {
      f.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
      crate = f.GetWizard()->GetTemplate();
      QLineEdit* name = f.GetComponentNameEdit();
      ASSERT_TRUE(crate && name);
      EXPECT_EQ(name->text().toStdString(), "Crate 2000");
      if (c.enterField) {
        QTest::mouseClick(name, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 2000));
      }
      QTest::mouseClick(Button(f, "ButtonNext"), Qt::LeftButton);
      ASSERT_EQ(f.GetPageIndex(), 1);
      QTest::mouseClick(Button(f, "ButtonNext"), Qt::LeftButton);  // Finish
    });
    ASSERT_TRUE(crate);
    EXPECT_EQ(zsapptest::FindNode(World(), c.placed), crate) << crate->GetName();
    Manager().Execute("simClearWorld", 0, nullptr);
  }
}

TEST_F(WizardWindowTest, CancelDestroysTheTemplateAndRemovesTheCopiedFiles) {
  zsapptest::WizardFiles files(tmp);
  std::set<std::string> folders;
  for (const char* how : {"button", "escape"}) {
    SCOPED_TRACE(how);
    Run(files, [&](TFormWizard& f) {
      ASSERT_TRUE(f.GetWizard() && f.GetWizard()->GetTemplate());
      folders.insert(f.GetFolder()->GetPath().Str());
      EXPECT_TRUE(fs::is_regular_file(fs::path(f.GetFolder()->GetPath().c_str()) / "web" / "front.html"));
      if (std::string(how) == "button")
        Button(f, "ButtonCancelWizard")->click();
      else
        QTest::keyClick(&f, Qt::Key_Escape);
      EXPECT_EQ(f.GetWizard(), nullptr);
    });
    EXPECT_EQ(zsapptest::ComponentCount(*window), 0);
    EXPECT_TRUE(fs::is_empty(files.TempFolder()));
    // The layout did not become the wizard file, so no save writes over it.
    EXPECT_EQ(WorldSel()->GetLayoutUri().GetValue().GetString().Str(), "");
  }
  EXPECT_EQ(folders.size(), 2u) << "each run has a folder of its own";
}

TEST_F(WizardWindowTest, ColumnMeasuresAndPagesWithoutEditors) {
  const struct {
    const char* name;
    const char* pages;
    bool templateLoads;
    int editors;
    int nameWidth, valueWidth;  // 0: not checked
    bool backEnabled, nextEnabled;
    const char* next;
  } cases[] = {
      {"no match: empty column",
       "<WizardPage><PageWidth>500</PageWidth><PageHeight>300</PageHeight><Actions>"
       "<FunctionalityPropertyAction><PropertyName>speed</PropertyName></FunctionalityPropertyAction>"
       "</Actions></WizardPage>",
       true, 0, 20, 20, false, true, "Finish"},
      {"a long label is held at 256",
       "<WizardPage><Actions><FunctionalityPropertyAction><DisplayName>"
       "A very very very very very very very very very very very very very very long label of the speed"
       "</DisplayName><PropertyName>Speed</PropertyName></FunctionalityPropertyAction></Actions></WizardPage>",
       true, 1, 256, 0, false, true, "Finish"},
      {"template missing: no editors",
       "<WizardPage><Actions><FunctionalityPropertyAction><PropertyName>Speed</PropertyName>"
       "</FunctionalityPropertyAction><ComponentNameAction/></Actions></WizardPage>",
       false, 0, 20, 20, false, true, "Finish"},
      {"no pages", "", true, 0, 0, 0, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zstest::TempDir dir;
    zsapptest::WizardFiles files(dir, c.pages);
    if (!c.templateLoads) fs::remove(dir.Path() / "wizard" / "crate.rsc");
    bool ran = false;
    Run(files, [&](TFormWizard& f) {
      ran = true;
      EXPECT_EQ(f.GetWizard()->GetTemplate() != nullptr, c.templateLoads);
      EXPECT_EQ(int(Editors(f).size()), c.editors);
      if (c.nameWidth) {
        EXPECT_EQ(f.GetNameWidth(), c.nameWidth);
      }
      if (c.valueWidth) {
        EXPECT_EQ(f.GetValueWidth(), c.valueWidth);
      }
      if (c.editors == 0 && c.nextEnabled) {
        EXPECT_EQ(f.GetColumnWidth(), 56);
        EXPECT_EQ(f.GetColumnHeight(), 16);
        EXPECT_EQ(f.GetComponentNameEdit(), nullptr);
      }
      if (std::string(c.name) == "no match: empty column") {
        EXPECT_EQ(f.width(), 500 + 3 + 56);
        EXPECT_EQ(f.height(), 300 + 53 + 26);
      }
      EXPECT_EQ(Button(f, "ButtonBack")->isEnabled(), c.backEnabled);
      EXPECT_EQ(Button(f, "ButtonNext")->isEnabled(), c.nextEnabled);
      if (c.next) {
        EXPECT_EQ(Button(f, "ButtonNext")->text().toStdString(), c.next);
      }
      if (c.nextEnabled)
        Button(f, "ButtonNext")->click();
      else
        Button(f, "ButtonCancelWizard")->click();
    });
    EXPECT_TRUE(ran);
    // Only a wizard with its template places a component.
    EXPECT_EQ(zsapptest::ComponentCount(*window), c.templateLoads && c.nextEnabled ? 1 : 0);
    Manager().Execute("simClearWorld", 0, nullptr);
  }
}

// The value column is measured from the variable editors alone: a page
// whose only row is the name has the narrowest column, the name's edit
// filling what the label leaves, however long the name it shows.
TEST_F(WizardWindowTest, ANameRowAloneLeavesTheValueColumnAtItsNarrowest) {
  zsapptest::WizardFiles files(tmp,
                               "<WizardPage><Actions><ComponentNameAction><ComponentName>A crate of a rather long "
                               "name</ComponentName></ComponentNameAction></Actions></WizardPage>");
  bool ran = false;
  Run(files, [&](TFormWizard& f) {
    ran = true;
    QLineEdit* name = f.GetComponentNameEdit();
    ASSERT_TRUE(name);
    EXPECT_EQ(f.GetValueWidth(), 20);
    EXPECT_EQ(name->parentWidget()->width(), f.GetNameWidth() + 20);
    EXPECT_EQ(f.GetColumnWidth(), f.GetNameWidth() + 20 + 16);
    Button(f, "ButtonCancelWizard")->click();
  });
  EXPECT_TRUE(ran);
}

TEST_F(WizardWindowTest, PagesOutsideTheCopiedFilesAreNotShown) {
  zstest::TempDir dir;
  zsapptest::WizardFiles files(dir, "<WizardPage><PageUri>../../wizard/web/front.html</PageUri></WizardPage>");
  zstest::MessageCollector messages{{.current = true}};
  Run(files, [&](TFormWizard& f) {
    EXPECT_TRUE(f.GetPageAddress().isEmpty());
    EXPECT_TRUE(f.GetWebPage()->toPlainText().isEmpty());
    Button(f, "ButtonCancelWizard")->click();
  });
  EXPECT_TRUE(messages.Has("../../wizard/web/front.html")) << messages.All();
}

// A page named with "." and empty parts is the page beside them, and is
// shown with its picture.
TEST_F(WizardWindowTest, APageNamedWithDotAndEmptyPartsIsShown) {
  zstest::TempDir dir;
  zsapptest::WizardFiles files(dir, "<WizardPage><PageUri>./web//front.html</PageUri></WizardPage>");
  zstest::MessageCollector messages{{.current = true}};
  Run(files, [&](TFormWizard& f) {
    EXPECT_FALSE(f.GetPageAddress().isEmpty());
    EXPECT_TRUE(f.GetWebPage()->toPlainText().contains("Crate wizard")) << messages.All();
    const QImage picture = f.GetWebPage()
                               ->document()
                               ->resource(QTextDocument::ImageResource, QUrl("crate.png"))
                               .value<QPixmap>()
                               .toImage();
    EXPECT_EQ(picture.size(), QSize(64, 48));
    Button(f, "ButtonCancelWizard")->click();
  });
  EXPECT_FALSE(messages.Has("./web//front.html")) << messages.All();
}

// The page's size is taken as written, 5000 wide and 0 high included: the
// form is as wide as the page, the splitter and the column.
TEST_F(WizardWindowTest, APageOfAnyWidthWithinTheBudgetSizesTheForm) {
  zstest::TempDir dir;
  zsapptest::WizardFiles files(dir, "<WizardPage><PageWidth>5000</PageWidth><PageHeight>0</PageHeight></WizardPage>");
  bool ran = false;
  Run(files, [&](TFormWizard& f) {
    ran = true;
    ASSERT_TRUE(f.GetWizard() && f.GetWizard()->GetPage(0));
    EXPECT_EQ(f.GetWizard()->GetPage(0)->pageWidth.value, 5000);
    EXPECT_EQ(f.GetWizard()->GetPage(0)->pageHeight.value, 0);
    EXPECT_EQ(f.width(), 5000 + 3 + f.GetColumnWidth());
    Button(f, "ButtonCancelWizard")->click();
  });
  EXPECT_TRUE(ran);
}

TEST_F(WizardWindowTest, AWizardThatIsItsOwnTemplateRunsOnceWithoutTemplate) {
  zstest::TempDir dir;
  zsapptest::WizardFiles files(dir, "<WizardPage><Actions><ComponentNameAction/></Actions></WizardPage>");
  std::string text = zsapptest::WizardText("<WizardPage/>");
  text.replace(text.find("crate.rsc"), 9, "crate.wiz");
  zstest::WriteFile(dir / "wizard/crate.wiz", text);
  zstest::MessageCollector messages{{.current = true}};
  int runs = 0;
  Run(files, [&](TFormWizard& f) {
    ++runs;
    EXPECT_EQ(f.GetWizard()->GetTemplate(), nullptr);
    Button(f, "ButtonNext")->click();
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(zsapptest::ComponentCount(*window), 0);
  EXPECT_TRUE(messages.Has("cannot be a wizard")) << messages.All();
}

// A page loads what it names (its picture) from the run's folder only:
// names relative to the page, within the folder, no link; a picture refused
// is a transparent pixel, so the view does not read the name itself either.
TEST_F(WizardWindowTest, APagesPicturesLoadFromTheRunsFolderOnly) {
  zsapptest::WizardFiles files(tmp);
  fs::create_directories(tmp.Path() / "outside");
  zstest::WriteFile(tmp / "outside/secret.png", zstest::ReadFile(tmp / "wizard/web/crate.png"));
  const std::string png = zstest::ReadFile(tmp / "wizard/web/crate.png");
  ASSERT_FALSE(png.empty());
  QImage crate;
  ASSERT_TRUE(crate.loadFromData(QByteArray::fromStdString(png)));
  zstest::MessageCollector messages{{.current = true}};
  bool ran = false;
  Run(files, [&](TFormWizard& f) {
    ran = true;
    const fs::path copies(f.GetFolder()->GetPath().c_str());
    fs::create_symlink(tmp.Path() / "outside" / "secret.png", copies / "web" / "link.png");
    struct Case {
      std::string name;
      bool loads;
    };
    const Case cases[] = {
        {"crate.png", true},
        {"../web/crate.png", true},
        {"../../outside/secret.png", false},
        {"file://" + (tmp / "outside/secret.png"), false},
        {tmp / "outside/secret.png", false},
        {"file://" + (copies / "web/crate.png").string(), false},
        {"link.png", false},
        {"missing.png", false},
    };
    // The page names each of them; it is shown again with them.
    std::string named = "<html><body>";
    for (const Case& c : cases) named += "<img src=\"" + c.name + "\">";
    zstest::WriteFile((copies / "web/front.html").string(), named + "</body></html>");
    Button(f, "ButtonNext")->click();
    Button(f, "ButtonBack")->click();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const QVariant got =
          f.GetWebPage()->document()->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(c.name)));
      if (c.loads) {
        ASSERT_EQ(got.typeId(), QMetaType::QPixmap);
        EXPECT_EQ(got.value<QPixmap>().toImage().convertToFormat(QImage::Format_RGB32),
                  crate.convertToFormat(QImage::Format_RGB32));
      } else {
        const QImage refused = got.value<QImage>();
        ASSERT_EQ(refused.size(), QSize(1, 1)) << "a refused picture is a transparent pixel, not none";
        EXPECT_EQ(qAlpha(refused.pixel(0, 0)), 0);
      }
    }
    // The picture the page shows came from there.
    const QVariant shown = f.GetWebPage()->document()->resource(QTextDocument::ImageResource, QUrl("crate.png"));
    EXPECT_EQ(shown.value<QPixmap>().size(), QSize(64, 48));
    Button(f, "ButtonCancelWizard")->click();
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(messages.Has("link.png")) << messages.All();
}

// A page's own style sheet applies also when its link gives no type; a
// picture named by a bare local path shows as a transparent pixel when the
// page is painted; a page that would hold the program up is not shown.
TEST_F(WizardWindowTest, APagesStyleSheetAppliesAndHostilePagesAreNotShown) {
  zsapptest::WizardFiles files(tmp);
  fs::create_directories(tmp.Path() / "outside");
  const std::string secret = tmp / "outside/secret.png";
  zstest::WriteFile(secret, zstest::ReadFile(tmp / "wizard/web/crate.png"));
  zstest::WriteFile(tmp / "wizard/web/front.html",
                    "<html><head><link rel=\"stylesheet\" href=\"page.css\"></head><body>"
                    "<p class=\"lead\">Crate wizard</p><img src=\"" +
                        secret + "\"></body></html>");
  zstest::WriteFile(tmp / "wizard/web/page.css", ".lead { color: #1060c0; }");
  zstest::WriteFile(tmp / "wizard/crate.wiz",
                    zsapptest::WizardText(zsapptest::kWizardTwoPages, "<STRING>web/page.css</STRING>\n"));
  std::string tables;
  for (int i = 0; i < 25; ++i) tables += "<table><tr><td>";
  zstest::WriteFile(tmp / "wizard/web/img/size.html", "<html><body>" + tables + "Size");
  zstest::MessageCollector messages{{.current = true}};
  bool ran = false;
  Run(files, [&](TFormWizard& f) {
    ran = true;
    QTextBrowser* view = f.GetWebPage();
    view->resize(400, 300);
    view->grab();
    QTextDocument* page = view->document();
    const QTextBlock lead = page->findBlock(page->toPlainText().indexOf("Crate wizard"));
    EXPECT_EQ(lead.begin().fragment().charFormat().foreground().color(), QColor(0x10, 0x60, 0xc0)) << messages.All();
    const QImage picture =
        page->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(secret))).value<QImage>();
    EXPECT_EQ(picture.size(), QSize(1, 1));
    Button(f, "ButtonNext")->click();
    EXPECT_FALSE(view->toPlainText().contains("Size"));
    Button(f, "ButtonCancelWizard")->click();
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(messages.Has("too large to lay out")) << messages.All();
}

// A page is shown at the font the helper laid it out at: neither the wheel
// nor the keys zoom it.
TEST_F(WizardWindowTest, APageKeepsTheFontItWasLaidOutAt) {
  zsapptest::WizardFiles files(tmp);
  bool ran = false;
  Run(files, [&](TFormWizard& f) {
    ran = true;
    QTextBrowser* view = f.GetWebPage();
    view->resize(400, 300);
    view->grab();
    EXPECT_TRUE(view->toPlainText().contains("Crate wizard"));
    zsapptest::ExpectZoomChangesNothing(view);
    Button(f, "ButtonCancelWizard")->click();
  });
  EXPECT_TRUE(ran);
}

// A page whose style sheet puts its lines so far down that laying it out
// would never end is not shown.
TEST_F(WizardWindowTest, APageTooHighToLayOutIsNotShown) {
  zsapptest::WizardFiles files(tmp);
  std::string paragraphs;
  for (int i = 0; i < 90; ++i) paragraphs += "<p>Crate wizard</p>";
  zstest::WriteFile(tmp / "wizard/web/front.html",
                    "<html><head><link rel=\"stylesheet\" href=\"page.css\"></head><body>" + paragraphs +
                        "</body></html>");
  zstest::WriteFile(tmp / "wizard/web/page.css", "p { margin-top: 100000px }");
  zstest::WriteFile(tmp / "wizard/crate.wiz",
                    zsapptest::WizardText(zsapptest::kWizardTwoPages, "<STRING>web/page.css</STRING>\n"));
  zstest::MessageCollector messages{{.current = true}};
  bool ran = false;
  Run(files, [&](TFormWizard& f) {
    ran = true;
    QTextBrowser* view = f.GetWebPage();
    view->resize(400, 300);
    view->grab();
    EXPECT_FALSE(view->toPlainText().contains("Crate wizard"));
    Button(f, "ButtonCancelWizard")->click();
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(messages.Has("lay out")) << messages.All();
}

// Pages that held the program up for seconds or minutes: a sheet under
// thousands of spellings is read and applied once and the page shown; a
// page naming tens of thousands of sheets that are not there is refused,
// with a few notes for them, not one each.
TEST_F(WizardWindowTest, HostilePagesAreShownWithEachResourceOnceOrRefusedWithFewNotes) {
  zsapptest::WizardFiles files(tmp);
  std::string imports;
  for (int i = 0; i < 3000; ++i) imports += "@import \"" + std::to_string(i) + "/../page.css\";\n";
  zstest::WriteFile(tmp / "wizard/web/front.html",
                    "<html><head><style>" + imports + "</style></head><body><p class=\"lead\">Crate wizard</p>" +
                        [] {
                          std::string out;
                          for (int i = 0; i < 200; ++i) out += "<img src=\"" + std::to_string(i) + "/../crate.png\">";
                          return out;
                        }() +
                        "</body></html>");
  std::string rules;
  for (int i = 0; i < 1000; ++i) rules += ".c" + std::to_string(i) + " { margin: 0 }\n";
  zstest::WriteFile(tmp / "wizard/web/page.css", rules + ".lead { color: #1060c0; }");
  std::string missing;
  for (int i = 0; i < 75000; ++i) missing += "@import \"missing" + std::to_string(i) + ".css\";";
  zstest::WriteFile(tmp / "wizard/web/img/size.html", "<html><head><style>" + missing + "</style></head><body>Size");
  zstest::WriteFile(tmp / "wizard/crate.wiz",
                    zsapptest::WizardText(zsapptest::kWizardTwoPages, "<STRING>web/page.css</STRING>\n"));
  zstest::MessageCollector messages{{.current = true}};
  bool ran = false;
  Run(files, [&](TFormWizard& f) {
    ran = true;
    QTextBrowser* view = f.GetWebPage();
    view->resize(400, 300);
    view->grab();
    QTextDocument* page = view->document();
    const QTextBlock lead = page->findBlock(page->toPlainText().indexOf("Crate wizard"));
    ASSERT_TRUE(lead.isValid()) << messages.All();
    EXPECT_EQ(lead.begin().fragment().charFormat().foreground().color(), QColor(0x10, 0x60, 0xc0)) << messages.All();
    const QPixmap first = page->resource(QTextDocument::ImageResource, QUrl("0/../crate.png")).value<QPixmap>();
    const QPixmap last = page->resource(QTextDocument::ImageResource, QUrl("199/../crate.png")).value<QPixmap>();
    ASSERT_EQ(first.size(), QSize(64, 48));
    EXPECT_EQ(first.cacheKey(), last.cacheKey());
    EXPECT_FALSE(messages.Has("not loaded")) << messages.All();
    Button(f, "ButtonNext")->click();
    EXPECT_FALSE(view->toPlainText().contains("Size"));
    Button(f, "ButtonCancelWizard")->click();
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(messages.Has("names more than")) << messages.All();
  EXPECT_TRUE(messages.Has("more names of the page")) << messages.All();
  int notes = 0;
  for (const std::string& text : messages.texts)
    if (text.find("size.html") != std::string::npos) ++notes;
  EXPECT_LE(notes, rWebLayout::kMaxRefusalsKept + 2) << messages.All();
}

// A page is bounded by what its pictures and sheets weigh, not by how many
// it names: eighty small pictures, each a file of its own, all load.
TEST_F(WizardWindowTest, APageOfManySmallPicturesShowsThemAll) {
  zsapptest::WizardFiles files(tmp);
  constexpr int kPictures = 80;
  std::string images, listed;
  for (int i = 0; i < kPictures; ++i) {
    const std::string name = "pic" + std::to_string(i) + ".png";
    std::filesystem::copy_file(tmp.Path() / "wizard/web/crate.png", tmp.Path() / "wizard/web" / name);
    images += "<img src=\"" + name + "\">";
    listed += "<STRING>web/" + name + "</STRING>\n";
  }
  zstest::WriteFile(tmp / "wizard/web/front.html", "<html><body><p>Crate wizard</p>" + images + "</body></html>");
  zstest::WriteFile(tmp / "wizard/crate.wiz", zsapptest::WizardText(zsapptest::kWizardTwoPages, listed.c_str()));
  zstest::MessageCollector messages{{.current = true}};
  bool ran = false;
  Run(files, [&](TFormWizard& f) {
    ran = true;
    QTextDocument* page = f.GetWebPage()->document();
    for (int i : {0, 63, 64, kPictures - 1}) {
      const QUrl name(QString("pic%1.png").arg(i));
      EXPECT_EQ(page->resource(QTextDocument::ImageResource, name).value<QPixmap>().size(), QSize(64, 48)) << i;
    }
    EXPECT_FALSE(messages.Has("not loaded")) << messages.All();
    Button(f, "ButtonCancelWizard")->click();
  });
  EXPECT_TRUE(ran);
}

// A wizard in the catalogue: a folder whose "component.dat" names the
// wizard file is an entry of its parent folder. Double-clicked, it runs the
// wizard; one cancelled, or finished without its template, leaves the
// layout as it was (not marked changed) and nothing being placed, while a
// finished one places its component and plug-and-play takes it.
TEST(WizardInTheCatalogue, AWizardThatPlacesNothingLeavesTheLayoutUnchangedAndNothingBeingPlaced) {
  zstest::TempDir tmp;
  zsapptest::LoggedBoxes boxes;
  zsapptest::WizardFiles files(tmp);
  const std::string wizardName = fs::path(files.WizardUri().GetLocalPath().c_str()).filename().string();
  zstest::WriteFile(tmp / "wizard/component.dat", "<COMPONENT_DATA NWID=\"\" REVISION=\"1\"><ITEM NAME=\"Crate "
                                                  "wizard\" RESOURCE=\"" + wizardName + "\"/></COMPONENT_DATA>");
  std::vector<std::unique_ptr<zstest::ScopedEnvKey>> keys;
  for (const char* key : {"Moxel.List", "Moxel.RootList", "Moxel.RootNames", "Moxel.ComponentMap", "Moxel.LocalMap",
                          "Application.Docking", "L10n.Language"})
    keys.push_back(std::make_unique<zstest::ScopedEnvKey>(key, nullptr));
  rEnvironment* env = rEnvironment::GetGlobal();
  rEnvironment::SetValue(env, "Moxel.List", rCatalogueList(), rEnvironment::RunTime);
  rTStoreList<rStoreString> roots, names;
  roots.Add(rStoreString(rUri::FromLocalPath(rString(tmp.Path().c_str())).GetString()));
  names.Add(rStoreString("Wizards"));
  rEnvironment::SetValue(env, "Moxel.RootList", roots, rEnvironment::RunTime);
  rEnvironment::SetValue(env, "Moxel.RootNames", names, rEnvironment::RunTime);
  std::unique_ptr<TFormMain> window = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormBrowser\n");
  auto* browser = qobject_cast<TFormBrowser*>(GetFormByName("FormBrowser"));
  auto* wizard = qobject_cast<TFormWizard*>(GetFormByName("FormWizard"));
  ASSERT_TRUE(browser && wizard);
  ASSERT_EQ(browser->GetRoots().Count(), 1);
  rCommandManager& manager = window->GetCommandManager()->GetManager();

  const struct {
    const char* how;
    bool keepTemplate;
    const char* button;  // pressed on every page until the window closes
    int placed;
  } cases[] = {
      {"cancelled", true, "ButtonCancelWizard", 0},
      {"finished without its template", false, "ButtonNext", 0},
      {"finished", true, "ButtonNext", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    if (!c.keepTemplate) fs::rename(tmp / "wizard/crate.rsc", tmp / "crate.rsc.away");
    manager.ClearWorldModified();
    bool ran = false;
    wizard->RunModal = [&](TFormWizard& f) {
      ran = true;
      f.show();
      for (int i = 0; i < 4 && f.GetWizard(); ++i) f.findChild<QPushButton*>(c.button)->click();
      return 0;
    };
    browser->GetTree()->setCurrentItem(browser->GetRoots()[0]->Node);
    ASSERT_EQ(browser->GetListModel()->rowCount(), 1);
    EXPECT_EQ(browser->GetListModel()->item(0, 0)->text(), "Crate wizard");
    QListView* list = browser->GetListView();
    const QModelIndex entry = browser->GetListModel()->index(0, 0);
    list->setCurrentIndex(entry);
    // The view's double-click on the entry (the main window, holding the 3D
    // view, is not shown on this platform).
    emit list->doubleClicked(entry);
    EXPECT_TRUE(ran);
    EXPECT_EQ(zsapptest::ComponentCount(*window), c.placed);
    EXPECT_EQ(manager.IsWorldModified(), c.placed > 0);
    // Plug-and-play runs (with its translation nested) only for a placed
    // component; otherwise no command runs.
    rCommand* plugPlay = manager.ResolveCommand("simPlugPlay");
    ASSERT_NE(plugPlay, nullptr);
    EXPECT_EQ(plugPlay->IsActive(), c.placed > 0);
    if (c.placed == 0) {
      EXPECT_EQ(manager.GetActiveCommand(), nullptr) << manager.GetActiveCommand()->GetName().c_str();
    }
    manager.Abort(true);
    if (!c.keepTemplate) fs::rename(tmp / "crate.rsc.away", tmp / "wizard/crate.rsc");
    manager.Execute("simClearWorld", 0, nullptr);
  }
  window.reset();
}

// File > Import of a wizard keeps the layout: one cancelled, or finished
// without its template, leaves it changed or unchanged as it was; a
// finished one adds its component and marks the layout changed.
TEST_F(WizardWindowTest, AnImportedWizardMarksTheLayoutOnlyWhenItPlacesItsComponent) {
  zsapptest::WizardFiles files(tmp);
  // A wizard is read from File > Import under a layout's ending.
  fs::copy_file(tmp / "wizard/crate.wiz", tmp / "wizard/crate.nwm");
  zsapptest::OpenDialogStub openDialog;
  openDialog.answer = tmp / "wizard/crate.nwm";
  window->GetCommandManager()->RegisterCommand("dlgFileOpen", &openDialog);
  const struct {
    const char* how;
    bool modifiedBefore;
    bool keepTemplate;
    const char* button;  // pressed on every page until the window closes
    int placed;
  } cases[] = {
      {"cancelled, layout unchanged", false, true, "ButtonCancelWizard", 0},
      {"cancelled, layout changed", true, true, "ButtonCancelWizard", 0},
      {"finished without its template", false, false, "ButtonNext", 0},
      {"finished", false, true, "ButtonNext", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    if (!c.keepTemplate) fs::rename(tmp / "wizard/crate.rsc", tmp / "crate.rsc.away");
    if (c.modifiedBefore)
      Manager().SetWorldModified();
    else
      Manager().ClearWorldModified();
    bool ran = false;
    form->RunModal = [&](TFormWizard& f) {
      ran = true;
      f.show();
      for (int i = 0; i < 4 && f.GetWizard(); ++i) Button(f, c.button)->click();
      return 0;
    };
    const int shown = openDialog.shown;
    window->RunCommand("actCmdGenericImport");
    EXPECT_EQ(openDialog.shown, shown + 1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(zsapptest::ComponentCount(*window), c.placed);
    EXPECT_EQ(Manager().IsWorldModified(), c.modifiedBefore || c.placed > 0);
    if (!c.keepTemplate) fs::rename(tmp / "crate.rsc.away", tmp / "wizard/crate.rsc");
    Manager().Execute("simClearWorld", 0, nullptr);
  }
  window->GetCommandManager()->UnRegisterCommand("dlgFileOpen");
}
