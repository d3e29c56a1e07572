// The three loaders a window and its frames pass through when they are
// created: the menu rule of the caption loader under a language table,
// numbered fly-out entries of the hidden-element loader, and a skin made
// from a window's own template.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QComboBox>
#include <QPushButton>
#include <QSize>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <initializer_list>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commandwidgets/rcmdflyoutbutton.h"
#include "foundation/rbuildbudget.h"
#include "foundation/renvironment.h"
#include "foundation/rmemdebug.h"
#include "foundation/rstream.h"
#include "foundation/rstrtrie.h"
#include "foundation/rtexthook.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "local/rxltdetail.h"
#include "mainwindow/rcaptionloader.h"
#include "mainwindow/rhiddenelementloader.h"
#include "mainwindow/rskinloader.h"
#include "mainwindow/tframe.h"
#include "mainwindow/timagelist.h"
#include "scene/rbitmap.h"
#include "scene/rcmdevent.h"
#include "scene/rmessage.h"
#include "rt/rtcmdevent.h"
#include "service/rbitmapreader.h"
#include "simulation/rules/rsimrule.h"
#include "startup/rparameterinfo.h"
#include "startup/rstartup.h"
#include "testsupport.h"
#include "zipfixture.h"

namespace {

void LoaderSetEnv(const char* key, const std::string& value) {
  rEnvironment::SetValue(rEnvironment::GetGlobal(), key, rStoreString(value.c_str()), rEnvironment::RunTime);
}

// A German language table for the duration of a test (for the module names
// the program and the library use), and none afterwards.
class CaptionTable : public ::testing::Test {
protected:
  void SetUp() override {
    std::string text = "# captions\n";
    for (const auto& [k, v] : std::vector<std::pair<const char*, const char*>>{{"File", "Datei"},
                                                                             {"Save & Exit", "Speichern & Beenden"},
                                                                             {"Edit", "Bearbeiten"},
                                                                             {"Window", "Fenster"},
                                                                             {"Go", "Los"},
                                                                             {"Load (%)", "Last (%)"},
                                                                             {"Name", "Bezeichnung"},
                                                                             {"Start the run", "Lauf starten"},
                                                                             {"Open|Opens a file", "Öffnen|Öffnet eine Datei"},
                                                                             {"Opens a file", "not the whole hint"}})
      text += std::string(rStrTrie::Escape(k).c_str()) + "\t" + rStrTrie::Escape(v).c_str() + "\n";
    for (const char* module : {"Kinetra", "rPelixon"}) {
      rUri uri(("file://" + (dir / "de.nwd")).c_str());
      uri.SetFragment((std::string(module) + ".dat").c_str());
      std::unique_ptr<rStream> s(uri.Open(14));
      ASSERT_TRUE(s && s->Assert());
      s->WriteText(text.c_str());
      s->Close();
    }
    LoaderSetEnv("L10n.Base", "file://" + dir.Path().string());
    LoaderSetEnv("L10n.Language", "de");
    rxltUnload();
  }
  void TearDown() override {
    for (const char* key : {"L10n.Base", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    rxltUnload();
  }
  zstest::TempDir dir;
};

TEST_F(CaptionTable, MenuTextsAreLookedUpWithoutMarksAndWriteAmpersandsDoubled) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"&File", "Datei"},                       // translated, with no mark
      {"Save && Exit", "Speichern && Beenden"},  // looked up as "Save & Exit"
      {"Save && E&xit", "Speichern && Beenden"},
      {"&Edit", "Bearbeiten"},
      {"E&xit", "Exit"},                         // no translation: as it was, but for the mark
      {"Tr&&ailing&", "Tr&&ailing"},             // a last "&" marks nothing
      {"&Load (%)", "Last (%)"},                 // looked up and shown as written, "%" and all
      {"Rate (50%)", "Rate (50%)"},
  };
  for (const Case& c : cases) EXPECT_EQ(rCaptionLoader::TranslateMenuText(c.text), QString(c.result)) << c.text;
}

// The program and the simulation library translate from their own entries
// of one language archive, "rPelixon" and "Kinetra", whichever of the two
// named its module last: a program caption and a library text with the same
// key come out differently.
TEST(ModuleTables, TheProgramAndTheLibraryEachTranslateFromTheirOwnEntry) {
  zstest::TempDir dir;
  const std::pair<const char*, std::vector<std::pair<const char*, const char*>>> tables[] = {
      {"Kinetra", {{"Dll loading error", "Ladefehler der Bibliothek"}, {"File", "Bibliotheksdatei"}}},
      {"rPelixon", {{"Dll loading error", "Ladefehler des Programms"}, {"File", "Datei"}}},
  };
  for (const auto& [module, pairs] : tables) {
    std::string text;
    for (const auto& [k, v] : pairs)
      text += std::string(rStrTrie::Escape(k).c_str()) + "\t" + rStrTrie::Escape(v).c_str() + "\n";
    rUri uri(("file://" + (dir / "de.nwd")).c_str());
    uri.SetFragment((std::string(module) + ".dat").c_str());
    std::unique_ptr<rStream> s(uri.Open(14));
    ASSERT_TRUE(s && s->Assert());
    s->WriteText(text.c_str());
    s->Close();
  }
  LoaderSetEnv("L10n.Base", "file://" + dir.Path().string());
  LoaderSetEnv("L10n.Language", "de");
  rxltUnload();
  rStartup::BeforeApplication();  // the program's module, as at start-up

  EXPECT_EQ(rCaptionLoader::TranslateMenuText("&File"), QString("Datei"));
  EXPECT_STREQ(rxlt("Dll loading error"), "Ladefehler des Programms");
  // The library's own texts: a rule library that does not load, and the
  // foundation's texts through the hook the library installed.
  EXPECT_EQ(RuleLoader.GetFactory().NewInstance("noSuchRuleLibrary"), nullptr);
  EXPECT_EQ(RuleLoader.GetFactory().GetErrorText(), "Ladefehler der Bibliothek");
  EXPECT_EQ(rLocalText("Dll loading error"), "Ladefehler der Bibliothek");

  for (const char* key : {"L10n.Base", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  rxltUnload();
}

TEST_F(CaptionTable, AWindowTranslatesCaptionsHintsAndColumnsOfTheListedKindsOnly) {
  QWidget form;
  form.setObjectName("FormX");
  form.setWindowTitle("Window");
  auto* button = new QPushButton("Go", &form);
  button->setToolTip("Start the run");
  auto* edit = new QLineEdit("Go", &form);
  edit->setToolTip("Start the run");
  auto* open = new QPushButton("Go", &form);
  open->setToolTip("Open|Opens a file");
  auto* memo = new QPlainTextEdit("Go", &form);
  memo->setToolTip("Start the run");
  auto* spin = new QSpinBox(&form);
  spin->setToolTip("Start the run");
  auto* list = new QListWidget(&form);
  list->addItem("Go");
  list->setToolTip("Start the run");
  auto* combo = new QComboBox(&form);
  combo->addItem("Go");
  combo->setToolTip("Start the run");
  auto* tree = new QTreeWidget(&form);
  tree->setHeaderLabels({"Name", "Go"});
  tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"Go"}));
  auto* menu = new QMenu("&File", &form);
  QAction* save = menu->addAction("Save && Exit");
  auto* percent = new QLabel("Opacity (100%)", &form);
  auto* translatedPercent = new QLabel("Load (%)", &form);

  rCaptionLoader captions(&form);
  captions.Load();
  EXPECT_EQ(form.windowTitle(), "Fenster");
  EXPECT_EQ(button->text(), "Los");
  EXPECT_EQ(button->toolTip(), "Lauf starten");
  // Edit controls and lists: the hint only; an edit's text is data.
  EXPECT_EQ(edit->text(), "Go");
  EXPECT_EQ(memo->toPlainText(), "Go");
  for (QWidget* hinted : std::initializer_list<QWidget*>{edit, memo, spin, list})
    EXPECT_EQ(hinted->toolTip(), "Lauf starten") << hinted->metaObject()->className();
  // A kind the table does not list keeps everything, its hint too.
  EXPECT_EQ(combo->itemText(0), "Go");
  EXPECT_EQ(combo->toolTip(), "Start the run");
  // A hint is translated whole, then shown as its short and long parts.
  EXPECT_EQ(open->toolTip(), QString::fromUtf8("Öffnen"));
  EXPECT_EQ(open->statusTip(), QString::fromUtf8("Öffnet eine Datei"));
  EXPECT_EQ(list->item(0)->text(), "Go");
  EXPECT_EQ(tree->headerItem()->text(0), "Bezeichnung");
  EXPECT_EQ(tree->headerItem()->text(1), "Los");
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Go");
  EXPECT_EQ(menu->title(), "Datei");
  EXPECT_EQ(save->text(), "Speichern && Beenden");
  // Captions are looked up, not formatted: "%" stays.
  EXPECT_EQ(percent->text(), "Opacity (100%)");
  EXPECT_EQ(translatedPercent->text(), "Last (%)");
}

// --- hidden fly-out entries -------------------------------------------------

class HiddenFlyOut : public ::testing::Test {
protected:
  void Apply(const std::string& section, QObject* owner) {
    zstest::WriteFile(tmp / "p.ini", "[P]\n" + section);
    QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
    rParameterInfo p(nullptr, args, rString(tmp / "Zemostudio"));
    p.Init();
    rHiddenElementLoader hidden(owner);
    hidden.SetParameterInfo(&p);
    hidden.Load();
  }
  // A window with a fly-out button of four commands and their captions.
  rCmdFlyOutButton* MakeButton() {
    form.setObjectName("FormX");
    auto* b = new rCmdFlyOutButton(&form);
    b->setObjectName("Fly1");
    b->SetCommands({"cmdA", "cmdB", "cmdC", "cmdD"});
    b->SetCaptions({"A", "B", "C", "D"});
    b->Resolve();
    return b;
  }
  static QStringList Shown(const rCmdFlyOutButton* b) {
    QStringList out;
    for (QAction* a : b->GetMenu()->actions()) out.append(a->text());
    return out;
  }
  zstest::TempDir tmp;
  QWidget form;
};

TEST_F(HiddenFlyOut, NumberedEntriesCountAsDesignedAndAListedButtonHidesWhole) {
  const struct {
    const char* section;
    QStringList commands;
    QStringList shown;
    bool visible;
  } cases[] = {
      {"HiddenElement1=FormX_Fly1_0\nHiddenElement2=FormX_Fly1_2\n", {"cmdB", "cmdD"}, {"B", "D"}, true},
      {"HiddenElement1=FormX_Fly1_2\nHiddenElement2=FormX_Fly1_0\n", {"cmdB", "cmdD"}, {"B", "D"}, true},
      {"HiddenElement1=FormX_Fly1_3\nHiddenElement2=FormX_Fly1_4\n", {"cmdA", "cmdB", "cmdC"}, {"A", "B", "C"}, true},
      {"HiddenElement1=FormX_Fly1\nHiddenElement2=FormX_Fly1_1\n",
       {"cmdA", "cmdB", "cmdC", "cmdD"},
       {"A", "B", "C", "D"},
       false},
      {"HiddenElement1=FormX_Fly1_x\nHiddenElement2=FormY_Fly1_1\n",
       {"cmdA", "cmdB", "cmdC", "cmdD"},
       {"A", "B", "C", "D"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    rCmdFlyOutButton* b = MakeButton();
    form.show();
    Apply(c.section, &form);
    EXPECT_EQ(b->GetCommands(), c.commands);
    EXPECT_EQ(Shown(b), c.shown);
    EXPECT_EQ(b->isVisible(), c.visible);
    delete b;
    form.hide();  // a child made while its window shows would stay hidden
  }
}

TEST_F(HiddenFlyOut, ButtonsOnAToolBarStayHiddenWhenTheBarShows) {
  // A fly-out and a plain button put on a tool bar, as the windows' command
  // buttons are: the bar shows and hides them through its actions.
  form.setObjectName("FormX");
  auto* layout = new QVBoxLayout(&form);
  auto* bar = new QToolBar(&form);
  layout->addWidget(bar);
  auto* fly = new rCmdFlyOutButton(&form);
  fly->setObjectName("Fly1");
  fly->SetCommands({"cmdA"});
  fly->SetCaptions({"A"});
  bar->addWidget(fly);
  auto* plain = new QToolButton(&form);
  plain->setObjectName("Plain1");
  bar->addWidget(plain);
  auto* kept = new QToolButton(&form);
  kept->setObjectName("Kept1");
  bar->addWidget(kept);
  Apply("HiddenElement1=FormX_Fly1\nHiddenElement2=FormX_Plain1\n", &form);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QCoreApplication::processEvents();
  EXPECT_FALSE(fly->isVisible());
  EXPECT_FALSE(plain->isVisible());
  EXPECT_TRUE(kept->isVisible());
  // Laid out again (the bar resized), they stay away.
  bar->resize(bar->width() + 40, bar->height());
  QCoreApplication::processEvents();
  EXPECT_FALSE(fly->isVisible());
  EXPECT_FALSE(plain->isVisible());
  form.hide();
}

// --- skins ------------------------------------------------------------------

QImage LoaderPicture(int w, int h, int seed) {
  QImage image(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixelColor(x, y, QColor((x * 40 + seed) % 256, (y * 60 + seed) % 256, seed));
  return image;
}

// Each picture of one kind: an image label and an image list of three.
struct SkinnedForm {
  explicit SkinnedForm(const char* name) {
    form.setObjectName(name);
    image = new QLabel(&form);
    image->setObjectName("Image1");
    image->setPixmap(QPixmap::fromImage(LoaderPicture(6, 5, 10)));
    images = new TImageList(&form);
    images->setObjectName("ImageList1");
    for (int j = 0; j < 3; ++j) images->Add(LoaderPicture(4, 4, 50 + j));
  }
  void Load(const std::string& skin) {
    rSkinLoader loader(&form);
    loader.SetSkinFile(skin.c_str());
    loader.Load();
  }
  QImage Shown() const { return image->pixmap().toImage().convertToFormat(QImage::Format_RGB888); }
  QWidget form;
  QLabel* image;
  TImageList* images;
};

// The files of a folder packed into a new archive, unchanged.
std::string PackFolder(const std::filesystem::path& folder, const std::string& zip) {
  std::vector<zstest::ZipEntry> entries;
  for (const auto& f : std::filesystem::directory_iterator(folder))
    entries.push_back({f.path().filename().string(), zstest::ReadFile(f.path().string())});
  zstest::WriteZip(zip, entries);
  return zip;
}

TEST(SkinRoundTrip, ATemplatePackedUnchangedGivesBackTheSamePicturesMaskedByTheirCorner) {
  zstest::TempDir tmp;
  std::filesystem::create_directory(tmp / "template");
  SkinnedForm original("FormX");
  // A magenta corner: the skin makes every magenta pixel of that picture
  // transparent, and none of the others.
  QImage cornered = LoaderPicture(4, 4, 60);
  cornered.setPixelColor(0, 0, Qt::magenta);
  cornered.setPixelColor(2, 3, Qt::magenta);
  original.images->Replace(1, cornered);
  ASSERT_EQ(rSkinLoader(&original.form).SaveTemplate((tmp / "template").c_str()), 4);
  for (const char* entry : {"FormX_Image1.bmp", "FormX_ImageList1_0.bmp", "FormX_ImageList1_1.bmp",
                            "FormX_ImageList1_2.bmp"})
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(tmp / "template") / entry)) << entry;
  const std::string skin = PackFolder(tmp / "template", tmp / "skin.zip");

  // A window of the same design with other pictures takes the template's.
  SkinnedForm other("FormX");
  other.image->setPixmap(QPixmap::fromImage(LoaderPicture(6, 5, 200)));
  for (int j = 0; j < 3; ++j) other.images->Replace(j, LoaderPicture(4, 4, 220));
  other.Load(skin);
  EXPECT_EQ(other.Shown(), original.Shown());
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(other.images->GetImage(j).convertToFormat(QImage::Format_RGB888),
              original.images->GetImage(j).convertToFormat(QImage::Format_RGB888));
    ASSERT_TRUE(other.images->GetMask(j).has_value());
    EXPECT_EQ(*other.images->GetMask(j) | 0xff000000u, original.images->GetImage(j).pixel(0, 0));
  }
  const QImage shown = other.images->GetShownImage(1);
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(shown.pixel(2, 3)), 0);
  EXPECT_EQ(qAlpha(shown.pixel(1, 0)), 255);

  // Another window's image of the same name has an entry of its own.
  SkinnedForm stranger("FormY");
  const QImage before = stranger.Shown();
  stranger.Load(skin);
  EXPECT_EQ(stranger.Shown(), before);
}

TEST(SkinRoundTrip, EntriesForSomeImagesOfAListReplaceOnlyThose) {
  zstest::TempDir tmp;
  std::string bmp0, bmp2;
  rString error;
  rBitmap red(4, 4, 3), blue(4, 4, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) red.GetRow(y)[3 * x] = 255, blue.GetRow(y)[3 * x + 2] = 255;
  ASSERT_TRUE(rBitmapReader::FindWriter("rbmp")->Encode(red, bmp0, &error));
  ASSERT_TRUE(rBitmapReader::FindWriter("rbmp")->Encode(blue, bmp2, &error));
  zstest::WriteZip(tmp / "skin.zip", {{"FormX_ImageList1_0.bmp", bmp0}, {"FormX_ImageList1_2.bmp", bmp2}});
  SkinnedForm w("FormX");
  const QImage designed1 = w.images->GetImage(1);
  w.Load(tmp / "skin.zip");
  EXPECT_EQ(w.images->GetImage(0).pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(w.images->GetImage(1), designed1);
  EXPECT_FALSE(w.images->GetMask(1).has_value());
  EXPECT_EQ(w.images->GetImage(2).pixelColor(1, 1), QColor(Qt::blue));
  // All-red: the corner's colour masks the whole picture.
  EXPECT_EQ(qAlpha(w.images->GetShownImage(0).pixel(3, 3)), 0);

  // With no skin, or one that is not a file, nothing changes.
  for (const std::string& none : {std::string(), tmp / "missing.zip", tmp.Path().string()}) {
    SkinnedForm untouched("FormX");
    const QImage image = untouched.Shown();
    untouched.Load(none);
    EXPECT_EQ(untouched.Shown(), image) << none;
    EXPECT_FALSE(untouched.images->GetMask(0).has_value()) << none;
  }
}

// A JPEG of a w x h picture whose frame header stands behind more than a
// head's worth of profile segments (as a camera or an editor writes them).
std::string JpegBehindProfiles(int w, int h) {
  rBitmap green(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) green.GetRow(y)[3 * x + 1] = 255;
  std::string jpeg;
  rString error;
  EXPECT_TRUE(rBitmapReader::FindWriter("rjpgreader")->Encode(green, jpeg, &error)) << error.c_str();
  std::string profiles;
  while (profiles.size() <= std::size_t(rBitmapReader::HeadBytes) * 2) {
    std::string segment = "\xFF\xE2\xFF\xFF" + std::string("ICC_PROFILE\0", 12);
    segment.resize(2 + 0xFFFF, '\0');
    profiles += segment;
  }
  return jpeg.substr(0, 2) + profiles + jpeg.substr(2);
}

// A skin's picture is taken whatever its size against the control's: a
// tool-bar background far wider than the label's drawn picture, a list's
// picture far above the size it holds (scaled to it), a JPEG whose frame
// header stands far behind its head.
TEST(SkinRoundTrip, EveryPictureIsTakenWhateverItsSizeAgainstTheControls) {
  zstest::TempDir tmp;
  auto solid = [](int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes.toStdString();
  };
  zstest::WriteZip(tmp / "skin.zip", {{"FormX_Image1.bmp", solid(1100, 52, Qt::green)},
                                      {"FormX_Image2.bmp", JpegBehindProfiles(700, 40)},
                                      {"FormX_ImageList1_0.bmp", solid(640, 640, Qt::blue)}});
  SkinnedForm w("FormX");
  // The tool bar's background: a small picture drawn across the bar.
  w.image->setPixmap(QPixmap::fromImage(LoaderPicture(64, 52, 10)));
  w.image->setScaledContents(true);
  auto* jpeg = new QLabel(&w.form);
  jpeg->setObjectName("Image2");
  jpeg->setPixmap(QPixmap::fromImage(LoaderPicture(6, 5, 10)));
  w.images->SetImageSize(QSize(2, 2));
  for (int j = 0; j < 3; ++j) w.images->Replace(j, LoaderPicture(2, 2, 90));
  w.Load(tmp / "skin.zip");
  EXPECT_EQ(w.image->pixmap().size(), QSize(1100, 52));
  EXPECT_EQ(w.Shown().pixelColor(1000, 30), QColor(Qt::green));
  EXPECT_EQ(jpeg->pixmap().size(), QSize(700, 40));
  EXPECT_GT(qGreen(jpeg->pixmap().toImage().pixel(600, 20)), 200);
  EXPECT_EQ(w.images->GetImage(0).size(), QSize(2, 2));
  EXPECT_EQ(w.images->GetImage(0).pixelColor(1, 1), QColor(Qt::blue));
}

// A PNG that names a picture of w x h and holds no pixels.
std::string PngHeadOnly(int w, int h) {
  auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  const std::string header = be32(std::uint32_t(w)) + be32(std::uint32_t(h)) + std::string("\x08\x02\0\0\0", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + header + be32(0);
}

// Collects the warnings posted while it lives.
struct SkinWarnings {
  SkinWarnings() {
    messages.MakeCurrent();
    Connect(messages.GetMessageEvent(), this, &SkinWarnings::OnMessage, &client);
  }
  void OnMessage(rMessageContext*, rMessage* m) { said.push_back(m->GetText().Str()); }
  rMessageContext messages;
  rEventClient client;
  std::vector<std::string> said;
};

// All of a skin's pictures share one memory budget, counted from what the
// pictures really take: a skin of many pictures is taken up to the budget
// and the rest is left out, said once; a picture whose file names more than
// the budget (8192 x 8192) is never decoded. What the skin takes stays
// within the budget.
TEST(SkinRoundTrip, ASkinsPicturesShareOneMemoryBudget) {
  zstest::TempDir tmp;
  constexpr std::int64_t kLimit = 8 << 20;
  struct RestoreLimit {
    ~RestoreLimit() { rBuildBudget::SetLimit(0); }
  } restore;
  rBuildBudget::SetLimit(kLimit);
  constexpr int kCount = 24;
  std::vector<zstest::ZipEntry> entries;
  QImage picture(512, 512, QImage::Format_RGB888);
  picture.fill(Qt::green);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  for (int j = 0; j < kCount; ++j)
    entries.push_back({"FormX_ImageList1_" + std::to_string(j) + ".bmp", png.toStdString()});
  for (int j = 0; j < 18; ++j)
    entries.push_back({"FormY_ImageList1_" + std::to_string(j) + ".bmp", PngHeadOnly(8192, 8192)});
  zstest::WriteZip(tmp / "skin.zip", entries);

  QWidget form;
  form.setObjectName("FormX");
  auto* list = new TImageList(&form);
  list->setObjectName("ImageList1");
  for (int j = 0; j < kCount; ++j) list->Add(LoaderPicture(4, 4, 50));
  SkinWarnings warnings;
  const std::int64_t before = std::int64_t(rMemDebug::BytesInUse());
  {
    rSkinLoader loader(&form);
    loader.SetSkinFile((tmp / "skin.zip").c_str());
    loader.Load();
  }
  const std::int64_t grown = std::int64_t(rMemDebug::BytesInUse()) - before;
  int taken = 0;
  for (int j = 0; j < kCount; ++j) {
    const bool replaced = list->GetImage(j).size() == QSize(512, 512);
    if (replaced) {
      EXPECT_EQ(taken, j) << "a picture taken after one left out";
      ++taken;
    }
  }
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, kCount);
  EXPECT_LE(grown, kLimit + 512 * 512 * rSkinLoader::kBytesPerPixel);
  ASSERT_EQ(warnings.said.size(), 1u);
  const std::string& said = warnings.said[0];
  EXPECT_NE(said.find("FormX_ImageList1_" + std::to_string(taken) + ".bmp"), std::string::npos) << said;
  EXPECT_NE(said.find(std::to_string(kCount - taken) + " of its pictures"), std::string::npos) << said;
  EXPECT_NE(said.find(rBuildBudget::Reason().Str()), std::string::npos) << said;

  // Pictures that name 8192 x 8192 each: none is read, however many.
  QWidget other;
  other.setObjectName("FormY");
  auto* big = new TImageList(&other);
  big->setObjectName("ImageList1");
  for (int j = 0; j < 18; ++j) big->Add(LoaderPicture(4, 4, 50));
  warnings.said.clear();
  {
    rSkinLoader loader(&other);
    loader.SetSkinFile((tmp / "skin.zip").c_str());
    loader.Load();
  }
  for (int j = 0; j < 18; ++j) EXPECT_EQ(big->GetImage(j).size(), QSize(4, 4)) << j;
  ASSERT_EQ(warnings.said.size(), 1u);
  EXPECT_NE(warnings.said[0].find("18 of its pictures"), std::string::npos) << warnings.said[0];
}

// A label's picture with clear parts is written into the template over the
// label's background: packed unchanged, the skin shows the label as it was,
// not with black corners.
TEST(SkinRoundTrip, ALabelsClearPartsComeBackAsTheBackgroundTheyShowed) {
  zstest::TempDir tmp;
  std::filesystem::create_directory(tmp / "template");
  // A label on a coloured window, its picture a disc clear around it.
  QWidget form;
  form.setObjectName("FormX");
  QPalette palette = form.palette();
  palette.setColor(QPalette::Window, QColor(200, 190, 120));
  form.setPalette(palette);
  QImage disc(20, 20, QImage::Format_ARGB32);
  disc.fill(Qt::transparent);
  {
    QPainter painter(&disc);
    painter.setBrush(Qt::red);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 16, 16);
  }
  auto* label = new QLabel(&form);
  label->setObjectName("ImageDisc");
  label->setPixmap(QPixmap::fromImage(disc));
  ASSERT_EQ(rSkinLoader(&form).SaveTemplate((tmp / "template").c_str()), 1);
  const std::string skin = PackFolder(tmp / "template", tmp / "skin.zip");

  QWidget again;
  again.setObjectName("FormX");
  again.setPalette(palette);
  auto* other = new QLabel(&again);
  other->setObjectName("ImageDisc");
  other->setPixmap(QPixmap::fromImage(LoaderPicture(20, 20, 30)));
  rSkinLoader loader(&again);
  loader.SetSkinFile(skin.c_str());
  loader.Load();
  const QImage back = other->pixmap().toImage();
  ASSERT_EQ(back.size(), QSize(20, 20));
  EXPECT_EQ(back.pixelColor(0, 0), QColor(200, 190, 120)) << "the clear corner came back black";
  EXPECT_EQ(back.pixelColor(10, 10), QColor(Qt::red));
}

// Skinned controls take 24-bit pictures (grey, grey and alpha, 32-bit all
// converted); single pictures (the billboards) come unconverted, with their
// alpha.
TEST(SkinRoundTrip, EntriesBecome24BitPicturesAndSinglePicturesKeepTheirAlpha) {
  zstest::TempDir tmp;
  rBitmap grey(3, 2, 1), rgba(3, 2, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      grey.GetRow(y)[x] = static_cast<unsigned char>(40 * x + 100 * y);
      unsigned char* p = rgba.GetRow(y) + 4 * x;
      p[0] = 200, p[1] = static_cast<unsigned char>(50 * x), p[2] = 10, p[3] = static_cast<unsigned char>(60 * x);
    }
  std::string greyBytes, rgbaBytes;
  rString error;
  ASSERT_TRUE(rBitmapReader::FindWriter("rtargareader")->Encode(grey, greyBytes, &error));
  ASSERT_TRUE(rBitmapReader::FindWriter("rtargareader")->Encode(rgba, rgbaBytes, &error));
  zstest::WriteZip(tmp / "skin.zip", {{"grey.tga", greyBytes}, {"imgNexBillboard.tga", rgbaBytes}});

  QWidget form;
  rSkinLoader skin(&form);
  skin.SetSkinFile((tmp / "skin.zip").c_str());
  const QImage g = skin.LoadImage("grey.tga");
  ASSERT_FALSE(g.isNull());
  EXPECT_EQ(g.format(), QImage::Format_RGB888);
  EXPECT_EQ(g.pixelColor(2, 1), QColor(180, 180, 180));
  const QImage c = skin.LoadImage("imgNexBillboard.tga");
  EXPECT_EQ(c.format(), QImage::Format_RGB888);
  EXPECT_EQ(c.pixelColor(2, 0), QColor(200, 100, 10));  // converted: alpha dropped, colour kept

  // A single picture as read, alpha included; the caller owns it.
  std::unique_ptr<rBitmap> billboard(skin.LoadBitmapA("imgNexBillboard.tga"));
  ASSERT_NE(billboard, nullptr);
  EXPECT_EQ(billboard->GetComponents(), 4);
  EXPECT_EQ(billboard->GetRow(0)[3], 0);
  const QImage picture = skin.LoadPicture("imgNexBillboard.tga");
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.hasAlphaChannel());
  for (int x = 0; x < 3; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(picture.pixelColor(x, 1), QColor(200, 50 * x, 10, 60 * x));
  }
  const QImage greyPicture = skin.LoadPicture("grey.tga");
  EXPECT_EQ(greyPicture.pixelColor(2, 1), QColor(180, 180, 180));
  EXPECT_EQ(skin.LoadBitmapA("imgNexActiveBillboard.tga"), nullptr);
  EXPECT_TRUE(skin.LoadPicture("imgNexActiveBillboard.tga").isNull());
  rSkinLoader noSkin(&form);
  EXPECT_EQ(noSkin.LoadBitmapA("imgNexBillboard.tga"), nullptr);
  EXPECT_TRUE(rSkinLoader::ConvertBitmap(nullptr).isNull());
}

// A PNG of grey and alpha (colour type 4): stored, unfiltered rows in a
// zlib stream from qCompress.
std::string SkinGreyAlphaPng(int width, const std::vector<unsigned char>& greyAlpha) {
  auto crc = [](const std::string& bytes) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
  };
  auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const char* type, const std::string& data) {
    const std::string body = std::string(type) + data;
    return be32(std::uint32_t(data.size())) + body + be32(crc(body));
  };
  std::string header = be32(std::uint32_t(width)) + be32(1) + std::string("\x08\x04\0\0\0", 5);
  std::string row(1, '\0');
  row.append(greyAlpha.begin(), greyAlpha.end());
  const QByteArray packed = qCompress(QByteArray(row.data(), qsizetype(row.size())));
  const std::string zlib(packed.constData() + 4, std::size_t(packed.size() - 4));  // without Qt's length
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", "");
}

// A grey picture with alpha (the reader makes it RGBA) converts to grey for
// a skinned control and keeps its alpha as a single picture.
TEST(SkinRoundTrip, AGreyPictureWithAlphaConvertsToGreyAndKeepsItsAlphaAsASinglePicture) {
  zstest::TempDir tmp;
  zstest::WriteZip(tmp / "skin.zip", {{"la.png", SkinGreyAlphaPng(2, {30, 0, 220, 128})}});
  QWidget form;
  rSkinLoader skin(&form);
  skin.SetSkinFile((tmp / "skin.zip").c_str());
  const QImage converted = skin.LoadImage("la.png");
  ASSERT_FALSE(converted.isNull());
  EXPECT_EQ(converted.format(), QImage::Format_RGB888);
  EXPECT_EQ(converted.pixelColor(0, 0), QColor(30, 30, 30));
  EXPECT_EQ(converted.pixelColor(1, 0), QColor(220, 220, 220));
  const QImage picture = skin.LoadPicture("la.png");
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.pixelColor(0, 0), QColor(30, 30, 30, 0));
  EXPECT_EQ(picture.pixelColor(1, 0), QColor(220, 220, 220, 128));
}

}  // namespace
