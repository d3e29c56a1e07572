// The file dialog commands, fired by name through the command manager and
// answered by driving the real (non-native) dialogs, and the list separator
// command.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "foundation/rdialog.h"
#include "commands/rcommander.h"
#include "commands/rfiledialogsupport.h"
#include "commands/rgenericsavedialogcommand.h"
#include "commands/rgetplatformdelimitercommand.h"
#include "commands/ropendialogcommand.h"
#include "commands/rsavedialogcommand.h"
#include "testsupport.h"

namespace {

// What the dialog looked like when it came up.
struct Seen {
  // Stays false when the dialog never came up as the active modal window. The other fields then
  // still hold their defaults, so the tests check this flag before them.
  bool shown = false;
  QStringList filters;
  QString selectedFilter, suffix, title, folder, fileName;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  bool confirmsOverwrite = false;
};

// One dialog serves all three file commands, so options, filters and the typed name left by one
// command are still there when the next runs in the same test. Each test gets a new fixture, and
// with it a new dialog.
class DialogCommands : public ::testing::Test {
protected:
  void SetUp() override {
    // The tests drive the dialog through its child widgets, found by object name. A native dialog
    // has no such children to type into or click.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    open.SetDialog(&dialog);
    save.SetDialog(&dialog);
    generic.SetDialog(&dialog);
    commander.RegisterCommand("dlgFileOpen", &open);
    commander.RegisterCommand("dlgFileSave", &save);
    commander.RegisterCommand("dlgGenericFileSave", &generic);
    commander.RegisterCommand("GetPlatformDelimiter", &delimiter);
    std::filesystem::create_directories(tmp.Path() / "Layouts");
    folder = QString::fromStdString((tmp.Path() / "Layouts").string());
  }

  // Once the dialog is shown and has the keys (a user types into it only
  // then), records it and lets act answer it.
  void WhenShown(std::function<void(QFileDialog&)> act) {
    // Has to be set up before Execute, which comes back only after the dialog is answered: the
    // timer ticks inside the dialog's own event loop. Being a child of the dialog, a timer that
    // never gets its turn is deleted with it.
    auto* timer = new QTimer(&dialog);
    QObject::connect(timer, &QTimer::timeout, [this, timer, act] {
      // Too early: the next tick tries again. Being modal is not enough, since keys go to the
      // active window.
      if (QApplication::activeModalWidget() != &dialog || QApplication::activeWindow() != &dialog) return;
      // Stopped before act runs, because act may process events and a second tick would answer the
      // dialog twice. The deletion is deferred since this lambda belongs to the timer's own
      // connection and is still running.
      timer->stop();
      timer->deleteLater();
      seen.shown = true;
      // Everything is read before act, which may change the name and the selected filter; the
      // record shows what the command itself set up.
      seen.filters = dialog.nameFilters();
      seen.selectedFilter = dialog.selectedNameFilter();
      seen.suffix = dialog.defaultSuffix();
      seen.title = dialog.windowTitle();
      seen.folder = QDir(dialog.directory()).absolutePath();
      if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit")) seen.fileName = edit->text();
      seen.mode = dialog.acceptMode();
      // Turned round from Qt's option, which is set when the question is not asked.
      seen.confirmsOverwrite = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
      act(dialog);
    });
    timer->start(5);
  }
  // The filter number counts from one, and 0 leaves the selection as the command made it: 2 picks
  // nameFilters()[1]. Path and number are captured by value because the returned function runs
  // later, while Execute is waiting.
  static std::function<void(QFileDialog&)> Choose(const QString& path, int filter = 0) {
    return [path, filter](QFileDialog& d) {
      if (filter > 0) d.selectNameFilter(d.nameFilters().value(filter - 1));
      // What the user types (selectFile is ignored while the name field has
      // the focus).
      d.findChild<QLineEdit*>("fileNameEdit")->setText(path);
      // QFileDialog declares accept() protected, so it is called by name through the meta-object.
      // The direct connection runs it at once: on return the dialog has either closed or refused
      // the name.
      QMetaObject::invokeMethod(&d, "accept", Qt::DirectConnection);
    };
  }
  static void Cancel(QFileDialog& d) { d.reject(); }

  // The name is taken as UTF-8, so callers with accented characters convert to UTF-8 first.
  QString In(const char* name) const { return folder + "/" + name; }

  zstest::TempDir tmp;
  QString folder;
  QFileDialog dialog;
  rCommander commander;
  rOpenDialogCommand open;
  rSaveDialogCommand save;
  rGenericSaveDialogCommand generic;
  rGetPlatformDelimiterCommand delimiter;
  // Not cleared by WhenShown: a test that opens the dialog more than once assigns a fresh Seen in
  // between, or a dialog that failed to show would pass on the earlier record.
  Seen seen;
};

rString Utf8(const QString& s) { return rString(s.toUtf8().toStdString()); }

TEST_F(DialogCommands, OpenStartsInTheFilesFolderAndHandsBackTheChosenFile) {
  zstest::WriteFile((tmp.Path() / "Layouts" / "cell 1.nwm").string(), "x");
  // The folder already begins with "/", so this URI has four slashes after "file:". The closing
  // "/" is what makes it name a folder and not a file to preset.
  rUri file(rString("file:///") + Utf8(folder) + "/");
  bool accepted = false;
  WhenShown(Choose(In("cell 1.nwm")));
  // The record holds references to file and accepted, which is how the answer gets back here. The
  // filter is a temporary that lives to the end of this statement, long enough because the dialog
  // is answered within Execute.
  commander.GetManager().Execute(
      "dlgFileOpen", 3, new rTEventParam3<rUri&, bool&, const rString&>(file, accepted, "Layouts|*.nwm|All Files|*.*"));

  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.mode, QFileDialog::AcceptOpen);
  // "*.*" is offered as "*", so that names without a dot match as well.
  EXPECT_EQ(seen.filters, QStringList({"Layouts (*.nwm)", "All Files (*)"}));
  EXPECT_EQ(seen.selectedFilter, "Layouts (*.nwm)");
  EXPECT_EQ(seen.suffix, "nwm");
  EXPECT_EQ(seen.folder, folder);
  EXPECT_TRUE(accepted);
  // The URI handed back has the usual three slashes, not the four it was given, and the space in
  // the name is left unescaped.
  EXPECT_EQ(file.GetString(), rString("file://") + Utf8(In("cell 1.nwm")));
  EXPECT_EQ(file.GetLocalPath(), Utf8(In("cell 1.nwm")));
}

TEST_F(DialogCommands, CancelLeavesTheFileAndClearsAccepted) {
  for (const char* name : {"dlgFileOpen", "dlgFileSave", "dlgGenericFileSave"}) {
    SCOPED_TRACE(name);
    const rUri before(rString("file:///") + Utf8(In("old.nwm")));
    rUri file(before);
    // Starts as true, so the false expected below can only come from the command.
    bool accepted = true;
    rString filter("Bitmap|*.bmp");
    const rString title("Export");  // the record holds its address
    WhenShown(&DialogCommands::Cancel);
    // Each command takes its own argument list: open has a filter, the plain save has none, and
    // the generic save has a filter it can write to and a title.
    rEventParam* param = nullptr;
    if (rString(name) == "dlgFileOpen")
      param = new rTEventParam3<rUri&, bool&, const rString&>(file, accepted, filter);
    else if (rString(name) == "dlgFileSave")
      param = new rTEventParam2<rUri&, bool&>(file, accepted);
    else
      param = new rTEventParam4<rUri&, bool&, rString&, const rString&>(file, accepted, filter, title);
    commander.GetManager().Execute(name, 3, param);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(file, before);
    EXPECT_EQ(filter, rString("Bitmap|*.bmp"));
  }
}

TEST_F(DialogCommands, SavePresetsTheFileOrOnlyTheFolder) {
  // A file URI: the dialog comes up on that file.
  rUri file(rString("file:///") + Utf8(In("cell.nwm")));
  bool accepted = false;
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);  // a previous use turned it off
  WhenShown(Choose(In("saved.nwm")));
  commander.GetManager().Execute("dlgFileSave", 3, new rTEventParam2<rUri&, bool&>(file, accepted));
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
  EXPECT_EQ(seen.title, "Save As");
  // This command's record carries no filter, so the single type and its extension come from the
  // command itself.
  EXPECT_EQ(seen.filters, QStringList({"NWM files (*.nwm)"}));
  EXPECT_EQ(seen.suffix, "nwm");
  EXPECT_TRUE(seen.confirmsOverwrite);
  EXPECT_EQ(seen.folder, folder);
  EXPECT_EQ(seen.fileName, "cell.nwm");
  EXPECT_TRUE(accepted);
  EXPECT_EQ(file.GetLocalPath(), Utf8(In("saved.nwm")));

  // A folder URI: the dialog opens there and keeps the name of its last use.
  std::filesystem::create_directories(tmp.Path() / "Other");
  QString other = QString::fromStdString((tmp.Path() / "Other").string());
  // Leaves a name in the dialog as an earlier use would. The folder URI that follows must change
  // the folder and not this name.
  dialog.selectFile("kept.nwm");
  rUri dir(rString("file:///") + Utf8(other) + "/");
  seen = Seen();
  WhenShown(&DialogCommands::Cancel);
  commander.GetManager().Execute("dlgFileSave", 3, new rTEventParam2<rUri&, bool&>(dir, accepted));
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.folder, other);
  EXPECT_EQ(seen.fileName, "kept.nwm");
}

// The filter string is both input and output: it goes in as the whole list and comes back as the
// chosen "description|patterns" pair, in the caller's notation and not in the dialog's.
TEST_F(DialogCommands, GenericSaveAnswersTheChosenTypeOrNoneWithoutTypes) {
  struct Case {
    const char* filter;
    int choose;  // filter entry the user picks (0: leave it)
    QStringList offered;
    const char* suffix;
    const char* answer;
  };
  // With choice 2 the dialog selects "JPEG (*.jpg)" and the answer is "JPEG|*.jpg". The suffix is
  // the first pattern of the first entry, "bmp" for "*.bmp;*.png", and empty for "*.*". A string
  // without "|" holds no pair, so only "All Files (*)" is offered and the answer is empty.
  const Case cases[] = {
      {"Bitmap|*.bmp|JPEG|*.jpg", 2, {"Bitmap (*.bmp)", "JPEG (*.jpg)"}, "bmp", "JPEG|*.jpg"},
      {"Bitmap|*.bmp|JPEG|*.jpg", 0, {"Bitmap (*.bmp)", "JPEG (*.jpg)"}, "bmp", "Bitmap|*.bmp"},
      {"Pictures|*.bmp;*.png|Text|*.txt", 1, {"Pictures (*.bmp *.png)", "Text (*.txt)"}, "bmp", "Pictures|*.bmp;*.png"},
      {"Any|*.*|Text|*.txt", 1, {"Any (*)", "Text (*.txt)"}, "", "Any|*.*"},
      {"*.txt", 0, {"All Files (*)"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    rUri file(rString("file:///") + Utf8(folder) + "/");
    bool accepted = false;
    rString filter(c.filter);
    const rString title("Export Bitmap");
    seen = Seen();
    // The name keeps its typed "jpg" in every case, also where the default suffix is "bmp": a
    // suffix is added only to a name that has none.
    WhenShown(Choose(In("out.jpg"), c.choose));
    commander.GetManager().Execute("dlgGenericFileSave", 3,
                                   new rTEventParam4<rUri&, bool&, rString&, const rString&>(file, accepted, filter, title));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Export Bitmap");
    EXPECT_EQ(seen.filters, c.offered);
    EXPECT_EQ(seen.selectedFilter, c.offered.first());  // the first entry to start with
    EXPECT_EQ(seen.suffix, c.suffix);
    EXPECT_TRUE(seen.confirmsOverwrite);
    EXPECT_EQ(seen.folder, folder);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(filter, rString(c.answer));
    EXPECT_EQ(file.GetLocalPath(), Utf8(In("out.jpg")));
  }
  // A name typed without an extension takes the type's, not a layout's.
  rUri file(rString("file:///") + Utf8(folder) + "/");
  bool accepted = false;
  rString filter("Bitmap|*.bmp|JPEG|*.jpg");
  const rString title("Export");
  WhenShown(Choose(In("shot")));
  commander.GetManager().Execute("dlgGenericFileSave", 3,
                                 new rTEventParam4<rUri&, bool&, rString&, const rString&>(file, accepted, filter, title));
  EXPECT_TRUE(accepted);
  EXPECT_EQ(file.GetLocalPath(), Utf8(In("shot.bmp")));
}

// A dialog that first opens on a folder proposes no name. A name then
// dropped on the name field while the keys are elsewhere is the one saved:
// Save takes it. For each kind of save dialog, with and without a default
// extension.
TEST_F(DialogCommands, ANameDroppedIntoTheEmptiedNameFieldIsSaved) {
  // The first two cases run without a default extension, one for want of a pair and one because of
  // "*.*"; the last two have one. The empty filter of the last case is not passed on, as that
  // command takes none.
  const struct {
    const char* command;
    const char* filter;
    const char* dropped;
  } cases[] = {{"dlgGenericFileSave", "*.txt", "dropped.txt"},
               {"dlgGenericFileSave", "Any|*.*", "dropped.txt"},
               {"dlgGenericFileSave", "Bitmap|*.bmp", "dropped.bmp"},
               {"dlgFileSave", "", "dropped.nwm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.filter);
    // Runs the case's command on the folder, with act answering the dialog, and returns the saved
    // path. An empty path stands for a dialog that was not accepted, so the comparison at the end
    // fails too.
    auto save = [&](const char* name, const std::function<void(QFileDialog&)>& act) {
      rUri file(rString("file:///") + Utf8(folder) + "/");
      bool accepted = false;
      rString filter(c.filter);
      const rString title("Export");
      seen = Seen();
      WhenShown(act);
      if (rString(c.command) == "dlgFileSave")
        commander.GetManager().Execute(c.command, 3, new rTEventParam2<rUri&, bool&>(file, accepted));
      else
        commander.GetManager().Execute(c.command, 3,
                                       new rTEventParam4<rUri&, bool&, rString&, const rString&>(file, accepted, filter, title));
      EXPECT_TRUE(seen.shown) << name;
      EXPECT_TRUE(accepted) << name;
      return accepted ? file.GetLocalPath() : rString();
    };
    const QString dropped = In(c.dropped);
    // A folder URI keeps the dialog's last name, so without this the later cases would open with
    // the previous dropped name in the field.
    dialog.findChild<QLineEdit*>("fileNameEdit")->clear();  // the last case's name
    bool saveEnabled = false, stayed = false;
    const rString second = save("dropped", [&](QFileDialog& d) {
      auto* name = d.findChild<QLineEdit*>("fileNameEdit");
      QPushButton* button = d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save);
      ASSERT_TRUE(name && button);
      EXPECT_EQ(name->text(), "");
      // The keys go on to the next control; the name comes by drag and drop.
      QTest::keyClick(name, Qt::Key_Tab);
      EXPECT_FALSE(name->hasFocus());
      // Both events only point to this data, so it has to outlive them. They are sent straight to
      // the field, which needs no real drag by the window system.
      QMimeData text;
      text.setText(dropped);
      const QPoint at = name->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(name, &enter);
      QDropEvent drop(QPointF(at), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(name, &drop);
      EXPECT_EQ(name->text(), dropped);
      // Read before the click, because a click on a disabled button does nothing and would look
      // the same as a Save that ignored the name.
      saveEnabled = button->isEnabled();
      QTest::mouseClick(button, Qt::LeftButton);
      // A Save that takes no name leaves the dialog open: closed here so
      // that the case fails at once.
      stayed = d.isVisible();
      if (stayed) d.reject();
    });
    EXPECT_TRUE(saveEnabled);
    EXPECT_FALSE(stayed) << "Save did not take the dropped name";
    EXPECT_EQ(second, Utf8(dropped));
  }
}

TEST(FilterEntries, EntryKCountsPairsFromOneAndClampsToTheLast) {
  struct Case {
    const char* filter;
    int k;
    const char* entry;
  };
  // Entry 2 covers the third and fourth fields, "JPEG" and "*.jpg". Numbers past the end, 3 or 99,
  // give the last pair, 0 gives the first, and an empty filter gives an empty entry.
  const Case cases[] = {
      {"Bitmap|*.bmp|JPEG|*.jpg", 1, "Bitmap|*.bmp"},
      {"Bitmap|*.bmp|JPEG|*.jpg", 2, "JPEG|*.jpg"},
      {"Bitmap|*.bmp|JPEG|*.jpg", 3, "JPEG|*.jpg"},
      {"Bitmap|*.bmp|JPEG|*.jpg", 99, "JPEG|*.jpg"},
      {"Bitmap|*.bmp|JPEG|*.jpg", 0, "Bitmap|*.bmp"},
      {"Bitmap|*.bmp|JPEG", 2, "JPEG"},  // no closing "|": to the end
      {"Bitmap|*.bmp", 5, "Bitmap|*.bmp"},
      {"", 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rGenericSaveDialogCommand::FilterEntry(c.filter, c.k), rString(c.entry)) << c.filter << " " << c.k;
}

TEST(NameFilters, PatternsShowOnceAlsoWhenTheDescriptionListsThem) {
  struct Case {
    const char* filter;
    QStringList names;
  };
  // A description that already ends in its patterns gets no second list, and "(*.*)" there turns
  // into "(*)". Brackets holding ordinary words stay, and the patterns follow in brackets of their
  // own.
  const Case cases[] = {
      {"Layout and component files (*.nwm *.rsc)|*.nwm;*.rsc",
       {"Layout and component files (*.nwm *.rsc)"}},
      {"Text Files (*.txt)|*.txt|All Files (*.*)|*.*", {"Text Files (*.txt)", "All Files (*)"}},
      {"Layouts|*.nwm", {"Layouts (*.nwm)"}},
      {"Notes (read me first)|*.txt", {"Notes (read me first) (*.txt)"}},  // no pattern in the brackets
  };
  for (const Case& c : cases) EXPECT_EQ(rFileDialogSupport::NameFilters(c.filter), c.names) << c.filter;
}

TEST_F(DialogCommands, TheOpenDialogIsTitledAsItsCallerAsks) {
  struct Case {
    const char* title;  // null: the three-argument record
    const char* shown;
  };
  // The order matters: the untitled record comes second, on the same dialog, and has to show
  // "Open" and not the "Import" left by the first.
  for (const Case& c : {Case{"Import", "Import"}, Case{nullptr, "Open"}}) {
    SCOPED_TRACE(c.shown);
    rUri file(rString("file:///") + Utf8(folder) + "/");
    bool accepted = false;
    const rString filter("Layouts|*.nwm");
    const rString title(c.title ? c.title : "");
    WhenShown(&DialogCommands::Cancel);
    rEventParam* param = nullptr;
    if (c.title)
      param = new rOpenDialogCommand::TitledParam(file, accepted, filter, title);
    else
      param = new rTEventParam3<rUri&, bool&, const rString&>(file, accepted, filter);
    commander.GetManager().Execute("dlgFileOpen", 3, param);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, c.shown);
    seen = Seen();
  }
}

// These three commands are made here without SetDialog, unlike the fixture's own. They are not
// registered either, so they are executed by pointer and not by name.
TEST_F(DialogCommands, UnboundDialogsAreInternalFaults) {
  rOpenDialogCommand o;
  rSaveDialogCommand s;
  rGenericSaveDialogCommand g;
  rUri file("file:///tmp/x.nwm");
  bool accepted = true;
  rString filter("A|*.a");
  const rString title("T");
  struct Case {
    rCommand* cmd;
    rEventParam* param;
    const char* unit;
  };
  Case cases[] = {
      {&o, new rTEventParam3<rUri&, bool&, const rString&>(file, accepted, filter), "ropendialogcommand"},
      {&s, new rTEventParam2<rUri&, bool&>(file, accepted), "rsavedialogcommand"},
      {&g, new rTEventParam4<rUri&, bool&, rString&, const rString&>(file, accepted, filter, title),
       "rgenericsavedialogcommand"},
  };
  for (Case& c : cases) {
    commander.GetManager().Execute(c.cmd, 3, c.param);
    // The assertion ends the run and reaches the user as the manager's error.
    EXPECT_NE(commander.Error().Pos("Assertion failed"), -1) << c.unit;
    // The unit's name ties the error to this case; an error left over from the case before would
    // name another unit.
    EXPECT_NE(commander.Error().Pos(c.unit), -1) << commander.Error().c_str();
  }
  EXPECT_EQ(file, rUri("file:///tmp/x.nwm"));
}

// Every save dialog takes a name with "#" (a URI built from the raw path
// would read it as an entry of an archive) and hands back exactly that file.
TEST_F(DialogCommands, NamesWithAHashAreSavedUnderThatName) {
  // The hash stands in the middle, after a space and at the very start. The "nwp" name also shows
  // that an extension other than the default one is kept.
  for (const char* name : {"Bracket #1.nwm", "team #1 parts.nwp", "#x.nwm"}) {
    SCOPED_TRACE(name);
    // The log is shared by the whole program, so earlier entries have to go before it can be
    // expected to be empty.
    dLogDialog::Default().ClearLog();
    rUri file(rString("file:///") + Utf8(In("old.nwm")));
    bool accepted = false;
    WhenShown(Choose(In(name)));
    commander.GetManager().Execute("dlgFileSave", 3, new rTEventParam2<rUri&, bool&>(file, accepted));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(file.GetLocalPath(), Utf8(In(name)));
    EXPECT_FALSE(file.HasFragment());
    EXPECT_TRUE(dLogDialog::Default().Log().empty());
  }
}

// A name longer than the file system takes: the dialog greys Save for one
// whose characters pass the limit, and a line under its fields says why; one
// within it in characters but past it in bytes is refused with the reason.
TEST_F(DialogCommands, ANameTooLongSaysWhy) {
  QString shown;
  bool saveEnabled = true;
  WhenShown([&](QFileDialog& d) {
    auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
    edit->setFocus();
    // 300 letters and ".nwm" make 304 characters, past the limit of 255. They are sent as single
    // key presses, so the dialog reacts as it does to a user typing.
    QTest::keyClicks(edit, QString(300, u'a') + ".nwm");
    auto* problem = d.findChild<QLabel*>("FileNameProblem");
    if (problem && problem->isVisible()) shown = problem->text();
    zsapptest::Screenshot(&d, "filedialog-name-too-long");
    // Buttons are matched by their text, which may hold a mnemonic "&" before "Save". The flag
    // starts as true, so a button that is not found fails the test.
    for (QPushButton* b : d.findChildren<QPushButton*>())
      if (b->text().contains("Save")) saveEnabled = b->isEnabled();
    d.reject();
  });
  rUri file(rString("file:///") + Utf8(In("old.nwm")));
  bool accepted = true;
  commander.GetManager().Execute("dlgFileSave", 3, new rTEventParam2<rUri&, bool&>(file, accepted));
  EXPECT_FALSE(saveEnabled);
  EXPECT_NE(shown.indexOf("longer than the 255 bytes"), -1) << shown.toStdString();

  dLogDialog::Default().ClearLog();
  const rUri before(rString("file:///") + Utf8(In("old.nwm")));
  file = before;
  // Each "é" takes two bytes in UTF-8: 204 characters pass the dialog's own check, while 2 * 200 +
  // 4 bytes do not fit, so the refusal comes only after the name is accepted there.
  const QString accented = QString(200, QChar(0xe9)) + ".nwm";  // 404 bytes
  WhenShown(Choose(In(accented.toUtf8().constData())));
  commander.GetManager().Execute("dlgFileSave", 3, new rTEventParam2<rUri&, bool&>(file, accepted));
  EXPECT_FALSE(accepted);
  EXPECT_EQ(file, before);
  const auto log = dLogDialog::Default().Log();
  // Exactly one entry: the refusal is reported once, and as a warning, not as an error.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].type, dIzuzDialog::Warning);
  EXPECT_NE(log[0].text.Pos("longer than the 255 bytes"), -1) << log[0].text.c_str();
}

TEST(FileUris, ChosenPathsComeBackExactly) {
  // Characters with a meaning in URIs must come back as plain text: "%20" is not turned into a
  // space, "#" starts no fragment, and a backslash is not taken for a separator.
  for (const char* path : {"/home/u/Layouts/cell.nwm", "/tmp/a b/\xc3\xbc.nwm", "/x", "/tmp/a%20b.nwm", "/tmp/a#b.nwm",
                           "/tmp/#x/back\\slash.nwm"}) {
    rUri uri;
    ASSERT_TRUE(rFileDialogSupport::FileUriOf(QString::fromUtf8(path), uri)) << path;
    EXPECT_EQ(uri.GetLocalPath(), rString(path));
    EXPECT_FALSE(uri.HasFragment()) << path;
  }
  rUri uri("file:///keep");
  // A relative path is refused, and the URI passed in keeps its old value.
  EXPECT_FALSE(rFileDialogSupport::FileUriOf("a.nwm", uri));
  EXPECT_EQ(uri.GetLocalPath(), rString("/keep"));
}

TEST_F(DialogCommands, TheListSeparatorFollowsTheLocalesDecimalSeparator) {
  struct Case {
    QLocale locale;
    const char* separator;
  };
  // Where the decimal separator is a comma, as in German and French, a comma between list items
  // would be ambiguous, so the answer is ";". With a decimal point it is ",".
  const Case cases[] = {
      {QLocale(QLocale::German, QLocale::Germany), ";"},
      {QLocale(QLocale::French, QLocale::France), ";"},
      {QLocale(QLocale::English, QLocale::UnitedStates), ","},
      {QLocale::c(), ","},
  };
  // A default-constructed QLocale is the current default. It is put back after the loop because
  // setDefault acts on the whole process and would reach later tests.
  const QLocale saved;
  for (const Case& c : cases) {
    QLocale::setDefault(c.locale);
    // A value no locale gives, so a command that wrote nothing would be noticed.
    rString answer("unchanged");
    commander.GetManager().Execute("GetPlatformDelimiter", 3, new rTEventParam1<rString&>(answer));
    EXPECT_EQ(answer, rString(c.separator)) << c.locale.name().toStdString();
  }
  QLocale::setDefault(saved);
  // A locale that gives no decimal separator answers the default.
  EXPECT_EQ(rGetPlatformDelimiterCommand::SeparatorFor(nullptr), rString(";"));
  EXPECT_EQ(rGetPlatformDelimiterCommand::SeparatorFor(""), rString(";"));
}

}  // namespace
