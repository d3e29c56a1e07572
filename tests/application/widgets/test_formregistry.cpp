// Tool windows by name and the loaders applied to them.
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QAction>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "mainwindow/rcaptionloader.h"
#include "toolwindows/rformregistry.h"
#include "mainwindow/tframe.h"
#include "mainwindow/rhiddenelementloader.h"
#include "startup/rparameterinfo.h"
#include "mainwindow/rskinloader.h"
#include "testsupport.h"
#include "startup/unitsplash.h"

namespace {

// Each name misses a registered one in its own way: empty, not listed, wrong case, a stray colon,
// the bare prefix. The match must therefore be exact, and a refused name must leave no half-made
// child on the owner.
TEST(FormRegistry, NamesOutsideTheListCreateNothing) {
  QWidget owner;
  for (const char* name : {"", "FormMain", "formnote", "FormNote:", "Form"}) {
    EXPECT_EQ(CreateFormByName(&owner, name), nullptr) << name;
    EXPECT_EQ(GetFormByName(name), nullptr) << name;
  }
  EXPECT_TRUE(owner.children().isEmpty());
}

// A name has one slot, overwritten by each creation. Deleting the second window empties the slot;
// it does not fall back to the first, although that one is still alive.
TEST(FormRegistry, SlotFollowsTheWindowCreatedLastAndClearsWhenItDies) {
  auto owner = std::make_unique<QWidget>();
  EXPECT_EQ(GetFormByName("FormNote"), nullptr);
  QWidget* first = CreateFormByName(owner.get(), "FormNote");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetFormByName("FormNote"), first);
  // A QPointer turns null when its object is destroyed, so the window can still be asked about
  // after the owner is gone without touching freed memory.
  QPointer<QWidget> firstAlive(first);
  QWidget* second = CreateFormByName(owner.get(), "FormNote");
  EXPECT_EQ(GetFormByName("FormNote"), second);
  EXPECT_TRUE(firstAlive);  // the first stays with its owner
  delete second;
  EXPECT_EQ(GetFormByName("FormNote"), nullptr);
  owner.reset();  // the owner destroys the windows
  EXPECT_FALSE(firstAlive);
  EXPECT_EQ(GetFormByName("FormNote"), nullptr);
}

TEST(FormRegistry, AStandInCarriesTheNameOfItsWindow) {
  // What a listed name whose unit registered no class creates.
  QWidget owner;
  auto* w = new rStandInForm(&owner, "FormMaterialAssociate");
  EXPECT_EQ(w->objectName(), "FormMaterialAssociate");
  // The title is the name without "Form", split into words at the capitals.
  EXPECT_EQ(w->windowTitle(), "Material Associate");
  EXPECT_TRUE(w->isWindow());
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->parent(), &owner);

  // The splash's class is registered; it needs the main window, whose
  // product it shows: without one it is an internal fault.
  EXPECT_TRUE(IsFormClassRegistered("FormSplash"));
  EXPECT_THROW(CreateFormByName(&owner, "FormSplash"), rAssertFailure);
  EXPECT_EQ(GetFormByName("FormSplash"), nullptr);
}

// A window with an image, a button, a menu and two frames, each frame with an
// image and a button of the same names.
struct Window {
  // The form and both frames reuse the names Image1 and Button1 on purpose: only the owner's name
  // in front, as in FormX_Button1 or FrameB_Button1, tells the controls apart.
  Window() {
    form.setObjectName("FormX");
    form.setWindowTitle("Window");
    image = Image(&form);
    button = new QPushButton("Go", &form);
    button->setObjectName("Button1");
    menu = new QMenu("&File", &form);
    // The object name goes on the menu's action, not on the menu itself.
    menu->menuAction()->setObjectName("File1");
    save = menu->addAction("Save && Exit");
    save->setObjectName("SaveExit1");
    for (const char* name : {"FrameA", "FrameB"}) {
      auto* f = new TFrame(&form);
      f->setObjectName(name);
      frames.push_back(f);
      frameImages.push_back(Image(f));
      auto* b = new QPushButton("Go", f);
      b->setObjectName("Button1");
      frameButtons.push_back(b);
    }
  }
  // Plain white is the starting state, so a pixel that is still white shows that no loader
  // replaced the picture.
  static QLabel* Image(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName("Image1");
    QPixmap p(4, 4);
    p.fill(Qt::white);
    l->setPixmap(p);
    return l;
  }
  // The form owns every widget and action below through Qt's parent chain; the pointers are valid
  // only as long as it lives.
  QWidget form;
  QLabel* image;
  QPushButton* button;
  QMenu* menu;
  QAction* save;
  std::vector<TFrame*> frames;
  std::vector<QLabel*> frameImages;
  std::vector<QPushButton*> frameButtons;
};

QRgb Pixel(const QLabel* l) { return l->pixmap().toImage().pixel(0, 0); }

// Adds one single-coloured picture to the archive, the entry's name being the fragment of the URI.
// Successive calls on one archive must keep the earlier entries. A failed ASSERT_TRUE leaves only
// this helper, and the calling test runs on.
void WriteEntry(const std::string& zip, const char* entry, const QColor& colour) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  std::unique_ptr<rStream> s(rUri(rString("file:///") + zip.c_str() + "#" + entry).Open(15));
  ASSERT_TRUE(s);
  s->WriteBytes(bytes.constData(), std::size_t(bytes.size()));
  s->Close();
}

TEST(SkinLoader, EntriesNamedByOwnerAndControlReplaceThePictures) {
  zstest::TempDir tmp;
  const std::string zip = tmp / "skin.zip";
  WriteEntry(zip, "FormX_Image1.bmp", Qt::red);
  WriteEntry(zip, "FrameB_Image1.bmp", Qt::blue);
  WriteEntry(zip, "imgNoteBillboard.tga.bmp", Qt::green);

  Window w;
  // One loader serves one owner, so the form and each frame need their own pass. The form's pass
  // must not reach into the frames: the first frame stays white although FormX_Image1 exists.
  for (QObject* owner : {static_cast<QObject*>(&w.form), static_cast<QObject*>(w.frames[0]),
                         static_cast<QObject*>(w.frames[1])}) {
    rSkinLoader skin(owner);
    skin.SetSkinFile(zip.c_str());
    skin.Load();
  }
  EXPECT_EQ(Pixel(w.image), QColor(Qt::red).rgb());
  EXPECT_EQ(Pixel(w.frameImages[0]), QColor(Qt::white).rgb());  // no entry: unchanged
  EXPECT_EQ(Pixel(w.frameImages[1]), QColor(Qt::blue).rgb());

  rSkinLoader single(&w.form);
  single.SetSkinFile(zip.c_str());
  // A single picture is asked for by its full entry name, with no owner's name put in front.
  EXPECT_EQ(single.LoadImage("imgNoteBillboard.tga.bmp").pixel(0, 0), QColor(Qt::green).rgb());
  EXPECT_TRUE(single.LoadImage("missing.bmp").isNull());
}

TEST(SkinLoader, MissingSkinChangesNothingAndTemplatesHoldTheEntryNames) {
  zstest::TempDir tmp;
  Window w;
  rSkinLoader skin(&w.form);
  skin.SetSkinFile((tmp / "none.zip").c_str());
  skin.Load();
  EXPECT_EQ(Pixel(w.image), QColor(Qt::white).rgb());
  EXPECT_TRUE(skin.LoadImage("FormX_Image1.bmp").isNull());

  // The result is the number of pictures written. It is 1, not 3, because the images inside the
  // two frames belong to the frames' own templates.
  EXPECT_EQ(skin.SaveTemplate(tmp.Path().string().c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(tmp / "FormX_Image1.bmp"));
  rSkinLoader frameSkin(w.frames[1]);
  EXPECT_EQ(frameSkin.SaveTemplate(tmp.Path().string().c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(tmp / "FrameB_Image1.bmp"));
}

// A single "&" is a mark and goes, while "&&" stands for a literal ampersand and stays doubled. In
// "Save && E&xit" the pair is kept and the "&" before "x" dropped, giving "Save && Exit".
TEST(CaptionLoader, MenuTextsLoseTheirMarksAndKeepLiteralAmpersands) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {{"&File", "File"},           {"E&xit", "Exit"},         {"Save && Exit", "Save && Exit"},
               {"Save && E&xit", "Save && Exit"}, {"Trailing&", "Trailing"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(rCaptionLoader::TranslateMenuText(c.text), QString(c.result)) << c.text;

  Window w;
  rCaptionLoader captions(&w.form);
  captions.Load();
  EXPECT_EQ(w.menu->title(), "File");
  EXPECT_EQ(w.save->text(), "Save && Exit");
  EXPECT_EQ(w.button->text(), "Go");
  EXPECT_EQ(w.form.windowTitle(), "Window");
}

class HiddenElements : public ::testing::Test {
protected:
  // Rewrites the settings file and replaces the parameter object, so a reference from an earlier
  // call dangles. Call it before Apply, which hands over whatever p holds, null included.
  rParameterInfo& Parameters(const std::string& section) {
    zstest::WriteFile(tmp / "p.ini", "[P]\n" + section);
    QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
    p = std::make_unique<rParameterInfo>(nullptr, args, rString(tmp / "Zemostudio"));
    p->Init();
    return *p;
  }
  void Apply(QObject* owner) {
    rHiddenElementLoader hidden(owner);
    hidden.SetParameterInfo(p.get());
    hidden.Load();
  }
  zstest::TempDir tmp;
  std::unique_ptr<rParameterInfo> p;
};

TEST_F(HiddenElements, ListedControlsOfTheOwnerAndItsFramesAreHidden) {
  // The fourth entry names a control that does not exist; it must be passed over without
  // disturbing the others.
  Parameters("HiddenElement1=FormX_Button1\nHiddenElement2=FrameB_Button1\nHiddenElement3=FormX_SaveExit1\n"
             "HiddenElement4=FormX_Nothing\n");
  Window w;
  // isVisible() is false for every child of a window that is not shown, so without this the checks
  // for controls left visible would fail.
  w.form.show();
  for (QObject* owner : {static_cast<QObject*>(&w.form), static_cast<QObject*>(w.frames[0]),
                         static_cast<QObject*>(w.frames[1])})
    Apply(owner);
  EXPECT_FALSE(w.button->isVisible());
  EXPECT_TRUE(w.frameButtons[0]->isVisible());
  EXPECT_FALSE(w.frameButtons[1]->isVisible());
  EXPECT_FALSE(w.save->isVisible());
  EXPECT_TRUE(w.image->isVisible());
}

TEST_F(HiddenElements, AnEmptyFirstKeyEndsTheListAndAListedOwnerHidesAsAWhole) {
  // Numbering starts at 1 and reading stops at the first missing key, so HiddenElement2 is never
  // reached and the button stays.
  Parameters("HiddenElement2=FormX_Button1\n");
  Window w;
  w.form.show();
  Apply(&w.form);
  EXPECT_TRUE(w.button->isVisible());

  Parameters("HiddenElement1=FrameA\nHiddenElement2=FrameA_Button1\n");
  Apply(w.frames[0]);
  EXPECT_FALSE(w.frames[0]->isVisible());
  // isHidden() reports the button's own state, whereas isVisible() would be false anyway under a
  // hidden frame and could not tell the two cases apart.
  EXPECT_FALSE(w.frameButtons[0]->isHidden());  // not examined: hidden with its frame only
}

}  // namespace
