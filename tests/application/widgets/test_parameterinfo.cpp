// The command line and the product's ini section.
#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include "foundation/rdebug.h"
#include "startup/rparameterinfo.h"
#include "testsupport.h"

namespace {

// Only the path counts: the ini file's default name and, without a product, the section name are
// derived from it.
const rString kProgram = "/opt/zs/bin/Zemostudio";

// Puts the program's path first, as in a real argument list, so the arguments given here start at
// position 1.
QStringList Args(std::initializer_list<const char*> rest) {
  QStringList a{QString::fromUtf8(kProgram.c_str())};
  for (const char* r : rest) a << QString::fromUtf8(r);
  return a;
}

// An argument without a usable "=" is filed as "Parameter" with its position, and switches are
// counted too: in "a.nwm", "/p=X", "b.nwm" the last one is Parameter3.
TEST(CommandLine, SwitchesAndPositionalArguments) {
  struct Case {
    std::initializer_list<const char*> args;
    const char* key;
    const char* value;  // null: the key is absent
  } cases[] = {
      {{"/p=Demo"}, "p", "Demo"},
      {{"-p=Demo"}, "p", "Demo"},
      {{"/P=Demo"}, "p", nullptr},  // keys compare exactly
      {{"/P=Demo"}, "P", "Demo"},
      {{"/m=a=b"}, "m", "a=b"},  // split at the first "="
      {{"/s= my skin.zip "}, "s", "my skin.zip"},
      {{"/=x"}, "", "x"},
      {{"/debug"}, "Parameter1", "/debug"},
      {{"/l=de", "/l=fr"}, "l", "fr"},  // the last one wins
      {{"a.nwm", "/p=X", "b.nwm"}, "Parameter3", "b.nwm"},
      {{"plain"}, "plain", nullptr},
      // An absolute path that holds "=" is a file to open, whether it is
      // there or not: a folder step comes before its "=".
      {{"/data/cells/a=b.nwm"}, "Parameter1", "/data/cells/a=b.nwm"},
      {{"/data/cells/a=b.nwm"}, "data/cells/a", nullptr},
      {{"/m=/data/a=b.nwm"}, "m", "/data/a=b.nwm"},
  };
  for (const Case& c : cases) {
    rCommandLineInfo info(nullptr, Args(c.args), kProgram);
    int i = info.GetSwitches().FindKey(c.key);
    // FindKey is below 0 for a missing key. This tells a missing switch from one that is present
    // with an empty value.
    if (!c.value) {
      EXPECT_LT(i, 0) << c.key;
    } else {
      EXPECT_EQ(info.GetSwitch(c.key), rString(c.value)) << c.key;
      EXPECT_GE(i, 0) << c.key;
    }
  }
  // The program's own path is no argument, so nothing is left to list.
  EXPECT_EQ(rCommandLineInfo(nullptr, Args({}), kProgram).GetSwitches().Count(), 0);
}

// A model named by "/m" wins over a positional file. Without it the first "Parameter" key in text
// order is taken: tenth.nwm is at position 10, second.nwm at 2, and "Parameter10" sorts first.
TEST(CommandLine, InitTakesTheSwitchesAndTheDefaults) {
  struct Case {
    std::initializer_list<const char*> args;
    const char* ini;
    const char* product;
    const char* model;
    const char* debug;  // the process's debug level afterwards
  } cases[] = {
      {{}, "/opt/zs/bin/Zemostudio.ini", "", "", ""},
      {{"/i=/etc/p.ini", "/p=Demo", "/m=cell.nwm"}, "/etc/p.ini", "Demo", "cell.nwm", ""},
      {{"/debug"}, "/opt/zs/bin/Zemostudio.ini", "", "/debug", ""},  // no "=": a positional argument
      {{"/debug=3"}, "/opt/zs/bin/Zemostudio.ini", "", "", "3"},
      {{"-debug= verbose "}, "/opt/zs/bin/Zemostudio.ini", "", "", "verbose"},
      {{"one.nwm"}, "/opt/zs/bin/Zemostudio.ini", "", "one.nwm", ""},
      // Keys sort as texts: "Parameter10" comes before "Parameter2".
      {{"/p=", "second.nwm", "/a=3", "/a=4", "/a=5", "/a=6", "/a=7", "/a=8", "/a=9", "tenth.nwm"}, "/opt/zs/bin/Zemostudio.ini", "",
       "tenth.nwm", ""},
      {{"pos.nwm", "/m=switch.nwm"}, "/opt/zs/bin/Zemostudio.ini", "", "switch.nwm", ""},
  };
  for (const Case& c : cases) {
    // Set to something no case expects, so an expected empty level proves that Init overwrites the
    // level even without a debug switch.
    rDebug::SetDebugLevel("left over");
    rParameterInfo p(nullptr, Args(c.args), kProgram);
    p.Init();
    EXPECT_EQ(p.GetIniFile(), rString(c.ini));
    EXPECT_EQ(p.GetProductName(), rString(c.product));
    EXPECT_EQ(p.GetModelFile(), rString(c.model));
    EXPECT_EQ(rDebug::GetDebugLevel(), rString(c.debug));
  }
  // The level belongs to the whole process and would otherwise reach later tests.
  rDebug::SetDebugLevel("");
}

// Writes products.ini into a temporary folder and places the program in its bin folder, so that
// paths relative to the program can be told from paths relative to the ini file.
class IniTest : public ::testing::Test {
protected:
  // Each call replaces the object in p, so a reference from an earlier call must not be used after
  // the next one. The ini path is read at the time of the call; a test that wants another file
  // changes ini first.
  rParameterInfo& Make(std::initializer_list<const char*> extra = {}) {
    QStringList args = Args({});
    args << QString::fromUtf8(("/i=" + ini).c_str());
    for (const char* e : extra) args << QString::fromUtf8(e);
    p = std::make_unique<rParameterInfo>(nullptr, args, rString(tmp / "bin/Zemostudio"));
    p->Init();
    return *p;
  }

  // Has to stay above ini, whose initial value is made from it.
  zstest::TempDir tmp;
  std::string ini = tmp / "products.ini";
  std::unique_ptr<rParameterInfo> p;
};

TEST_F(IniTest, KeysOfTheProductSection) {
  // [Other] comes first with a language and a tab panel of its own, so reading the wrong section
  // would show up.
  zstest::WriteFile(ini,
                    "[Other]\nLanguage=xx\nTabPanel1=FormNex\n"
                    "[Demo]\n; a comment\nLanguage = de \nSkinFile=skins/demo.zip\nTabPanel1=FormBrowser\n"
                    "TabPanel2=FormProperties\nTabPanel4=FormWEX\nHiddenElement1=FormMain_Exit1\n"
                    "MainToolButton1=Open\nMainToolBar=Main\nLogoLink=http://x.example\nWebCat=http://c.example\n"
                    "ShowClock=2\nShowLoop=yes\nColor0=$00FF0000\nColor1=0xFF\nColor2=255\nColor3=blue\n");
  rParameterInfo& demo = Make({"/p=Demo"});
  EXPECT_EQ(demo.GetLanguage(), rString("de"));
  // A relative skin path starts at the folder of the program, not at that of the ini file.
  EXPECT_EQ(demo.GetSkinFile(), rString(tmp / "bin/skins/demo.zip"));
  EXPECT_EQ(demo.GetTabPanelName(1), rString("FormBrowser"));
  EXPECT_EQ(demo.GetTabPanelName(2), rString("FormProperties"));
  // The numbers may have gaps: panel 3 is empty although panel 4 exists.
  EXPECT_EQ(demo.GetTabPanelName(3), rString(""));
  EXPECT_EQ(demo.GetHiddenElement(1), rString("FormMain_Exit1"));
  EXPECT_EQ(demo.GetMainToolButton(1), rString("Open"));
  EXPECT_EQ(demo.GetMainToolBarName(), rString("Main"));
  EXPECT_EQ(demo.GetLogoLink(), rString("http://x.example"));
  EXPECT_EQ(demo.GetWebCat(), rString("http://c.example"));
  // The key holds 2: any number other than 0 switches the clock on.
  EXPECT_TRUE(demo.GetShowClock());
  EXPECT_FALSE(demo.GetShowLoop());  // not a number
  // The lowest byte is red and the third byte is blue: $00FF0000 gives blue, 0xFF and 255 both
  // give red.
  EXPECT_EQ(demo.GetColor(0), QColor(0, 0, 255));
  EXPECT_EQ(demo.GetColor(1), QColor(255, 0, 0));
  EXPECT_EQ(demo.GetColor(2), QColor(255, 0, 0));
  const QColor window = QApplication::palette().color(QPalette::Window);
  EXPECT_EQ(demo.GetColor(3), window);  // not a number
  EXPECT_EQ(demo.GetColor(4), window);  // missing

  // A switch wins over the ini key; an absolute skin path stays.
  rParameterInfo& switched = Make({"/p=Demo", "/l=fr", "/s=/srv/skin.zip"});
  EXPECT_EQ(switched.GetLanguage(), rString("fr"));
  EXPECT_EQ(switched.GetSkinFile(), rString("/srv/skin.zip"));
}

TEST_F(IniTest, WithoutProductOrFileEverySettingHasItsDefault) {
  zstest::WriteFile(ini, "[Demo]\nLanguage=de\nColor1=$000000FF\nShowClock=1\nTabPanel1=FormBrowser\n");
  const QColor window = QApplication::palette().color(QPalette::Window);
  // Without a product the section is named after the program, and this file has none of that name,
  // so every value falls back to its default.
  rParameterInfo& noProduct = Make();
  EXPECT_EQ(noProduct.GetLanguage(), rString(""));
  EXPECT_EQ(noProduct.GetColor(1), window);
  EXPECT_FALSE(noProduct.GetShowClock());
  EXPECT_EQ(noProduct.GetTabPanelName(1), rString(""));
  EXPECT_EQ(noProduct.ReadFromIniFile(""), rString(""));

  ini = tmp / "missing.ini";
  rParameterInfo& noFile = Make({"/p=Demo"});
  EXPECT_EQ(noFile.GetLanguage(), rString(""));
  EXPECT_EQ(noFile.GetColor(1), window);
  EXPECT_FALSE(noFile.GetShowClock());
}

TEST_F(IniTest, WithoutAProductTheProgramIsItsOwnProduct) {
  zstest::WriteFile(ini, "[Demo]\nLanguage=de\nShowClock=0\n[Zemostudio]\nLanguage=en\nShowClock=1\n"
                         "TabPanel1=FormBrowser\nColor1=$000000FF\n");
  rParameterInfo& own = Make();
  // The product name stays empty; the program's name is used for the section only.
  EXPECT_EQ(own.GetProductName(), rString(""));
  EXPECT_EQ(own.GetSection(), rString("Zemostudio"));
  EXPECT_EQ(own.GetLanguage(), rString("en"));
  EXPECT_TRUE(own.GetShowClock());
  EXPECT_EQ(own.GetTabPanelName(1), rString("FormBrowser"));
  EXPECT_EQ(own.GetColor(1), QColor(255, 0, 0));
  // A product of its own choosing reads only its own section.
  rParameterInfo& demo = Make({"/p=Demo"});
  EXPECT_EQ(demo.GetLanguage(), rString("de"));
  EXPECT_FALSE(demo.GetShowClock());
  EXPECT_EQ(demo.GetTabPanelName(1), rString(""));
}

// Hexadecimal values may use all 32 bits and wrap into the sign: $FF000005 becomes -16777211. A
// ninth digit, as in $1FFFFFFFF, is too large, and so is a decimal beyond the int. A prefix
// without digits or text after the number is refused as well.
TEST(IniInteger, DecimalAndHexadecimalForms) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"12", true, 12},          {"-3", true, -3},       {"$1F", true, 31},     {"0x1f", true, 31},
               {"0XFF", true, 255},       {"$FF000005", true, int(0xFF000005u)},        {"", false, 0},
               {"abc", false, 0},         {"12abc", false, 0},    {"$", false, 0},      {"0x", false, 0},
               {"99999999999", false, 0}, {"$1FFFFFFFF", false, 0}};
  for (const Case& c : cases) {
    int v = 0;
    EXPECT_EQ(rParameterInfo::ParseIniInteger(c.text, v), c.ok) << c.text;
    // The value is compared only on success; what a refused text leaves in v is not laid down
    // here.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
