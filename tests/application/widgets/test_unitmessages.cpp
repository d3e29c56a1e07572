// The message panel: what it prints for messages posted under contexts,
// messages posted from several threads at once, and a panel that dies while
// messages are still on their way.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/rthread.h"
#include "toolwindows/rformregistry.h"
#include "startup/rparameterinfo.h"
#include "scene/rmessage.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"
#include "toolwindows/unitmessages.h"

namespace {

// One printed line as a value that can be compared: the text with its leading spaces, so
// indentation is checked too, and the colour the line starts with.
struct Line {
  QString text;
  QColor colour;
  bool operator==(const Line& o) const { return text == o.text && colour == o.colour; }
};
// gtest prints a failed comparison through this; the quotes make leading spaces visible and the
// colour comes out as #rrggbb.
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << '"' << l.text.toStdString() << "\" " << l.colour.name().toStdString();
}

QTextEdit* Edit(TFormMessages& panel) { return panel.findChild<QTextEdit*>("RichEdit1"); }

std::vector<Line> Lines(TFormMessages& panel) {
  std::vector<Line> lines;
  QTextDocument* doc = Edit(panel)->document();
  // An empty Qt document still has one block, so without this return a cleared panel would count
  // as one line.
  if (doc->isEmpty()) return lines;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    QColor c;
    // A block without text has no fragment to ask, so its colour stays the invalid default QColor.
    if (b.begin() != b.end()) c = b.begin().fragment().charFormat().foreground().color();
    lines.push_back({b.text(), c});
  }
  return lines;
}

// Lets every drain job finish and the GUI thread print what they handed over.
void Drain() {
  // The jobs come first because they queue the prints for the GUI thread; events processed before
  // that would leave the last prints undone.
  ASSERT_TRUE(rJob::Finish(20000));
  QApplication::processEvents();
}

// Records the boxes and what the panel showed when each came up.
class BoxRecorder : public dIzuzDialog {
public:
  // Takes the place of the global dialog for its own lifetime. It keeps a reference to the panel,
  // so it has to be declared after the panel and go before it.
  explicit BoxRecorder(TFormMessages& panel) : panel_(panel) { old_ = SetGlobal(this); }
  ~BoxRecorder() override { SetGlobal(old_ == &dLogDialog::Default() ? nullptr : old_); }
  using dIzuzDialog::Message;
  int Message(const char* text, const char* caption, int type, int buttons) override {
    // The lines are counted while the box is up, which tells later whether the message was printed
    // before or after it. A null caption becomes empty text, since a std::string can't be built
    // from null.
    boxes.push_back({text, caption ? caption : "", type, buttons, Lines(panel_).size()});
    // Answering at once keeps the test from waiting for a user.
    return AnswerOK;
  }
  void Notice(const char*, const char*) override {}
  struct Box {
    std::string text, caption;
    int type, buttons;
    std::size_t linesBefore;
  };
  std::vector<Box> boxes;

private:
  TFormMessages& panel_;
  dIzuzDialog* old_;
};

const QColor navy = TFormMessages::Navy, maroon = TFormMessages::Maroon, red = TFormMessages::Red,
             olive = TFormMessages::Olive;

TEST(MessagePanel, PrintsMessagesUnderTheirContexts) {
  struct Case {
    const char* name;
    bool debug;
    // Runs on the GUI thread and closes its levels on return, before Drain lets the prints run.
    // The expected contexts must therefore have been taken down when the message was posted.
    std::function<void(rMessageContext&)> post;
    std::vector<Line> expected;
    int boxes;
  };
  const std::vector<Case> cases = {
      {"two messages under A > B", false,
       [](rMessageContext& c) {
         // Two open levels put the messages at depth two: A has no space, B one, the messages two.
         // The second message shares the path A > B, so it adds just its own line.
         rMessageLevel a("A"), b("B");
         c.AddMessage("first");
         c.AddMessage("second");
       },
       {{"A", navy}, {" B", navy}, {"  first", navy}, {"  second", navy}},
       0},
      {"continuation lines keep the indentation", false,
       [](rMessageContext& c) {
         rMessageLevel a("A"), b("B");
         c.AddMessage("line1\nline2");
       },
       {{"A", navy}, {" B", navy}, {"  line1", navy}, {"  line2", navy}},
       0},
      {"a change of context reprints from the first level that differs", false,
       [](rMessageContext& c) {
         rMessageLevel a("A");
         {
           rMessageLevel b("B");
           c.AddMessage("one");
         }
         // The path printed last is A, B, one and the new one is A, C, two. They part at the
         // second entry, so A is not repeated and C follows with one space.
         rMessageLevel d("C");
         c.AddMessage("two");
       },
       {{"A", navy}, {" B", navy}, {"  one", navy}, {" C", navy}, {"  two", navy}},
       0},
      {"a message repeating the last one under the same contexts is not printed again", false,
       [](rMessageContext& c) {
         rMessageLevel a("A");
         c.AddNote("N");
         c.AddNote("N");
         c.AddMessage("Saved");
         c.AddMessage("Saved");
       },
       {{"A", navy}, {" N", navy}, {" Saved", navy}},
       0},
      {"a warning or error that comes again is printed again", false,
       [](rMessageContext& c) {
         rMessageLevel a("A");
         c.AddWarning("cannot read");
         c.AddWarning("cannot read");
         // Both boxes expected below come from the two errors; the warnings are printed without
         // one.
         c.AddError("broken");
         c.AddError("broken");
       },
       {{"A", navy}, {" cannot read", maroon}, {" cannot read", maroon}, {" broken", red}, {" broken", red}},
       2},
      {"warnings, notes and errors", false,
       [](rMessageContext& c) {
         c.AddWarning("careful");
         c.AddNote("note");
         c.AddError("broken");
         // With flags of 0 the line is navy instead of red, but AddError still raises a box: one
         // for "broken" and one for this message make two.
         c.AddError(rMessage("quiet error", rString(), 0));
       },
       {{"careful", maroon}, {"note", navy}, {"broken", red}, {"quiet error", navy}},
       2},
      {"debug messages are hidden with their contexts", false,
       [](rMessageContext& c) {
         // A context is printed along with a shown message under it, so hiding the debug message
         // leaves A out as well.
         rMessageLevel a("A");
         c.AddDebug("detail");
       },
       {},
       0},
      {"debug messages are olive while shown", true,
       [](rMessageContext& c) {
         rMessageLevel a("A");
         c.AddDebug("detail");
       },
       {{"A", navy}, {" detail", olive}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new panel starts with an empty printed path; with a shared one, a case could find its
    // context A already printed and leave it out.
    TFormMessages panel(nullptr, TFormMessages::Standalone{});
    BoxRecorder boxes(panel);
    panel.SetDebugDisplay(c.debug);
    c.post(panel.GetMessageContext());
    Drain();
    EXPECT_EQ(Lines(panel), c.expected);
    EXPECT_EQ(int(boxes.boxes.size()), c.boxes);
  }
}

TEST(MessagePanel, AnErrorShowsItsBoxBeforeItsLine) {
  TFormMessages panel(nullptr, TFormMessages::Standalone{});
  BoxRecorder boxes(panel);
  panel.GetMessageContext().AddMessage("before");
  panel.GetMessageContext().AddError("Cannot open file");
  Drain();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Cannot open file");
  EXPECT_EQ(boxes.boxes[0].caption, "Error");
  EXPECT_EQ(boxes.boxes[0].type, 3);
  EXPECT_EQ(boxes.boxes[0].buttons, 1);
  // The one line is "before"; the error's own line had not been added when the box came up.
  EXPECT_EQ(boxes.boxes[0].linesBefore, 1u);
  EXPECT_EQ(Lines(panel), (std::vector<Line>{{"before", navy}, {"Cannot open file", red}}));
}

TEST(MessagePanel, ADebugContextCountsAsALevelOnlyWhileDebugMessagesAreShown) {
  // A chain as a library might raise it: a debug context around a message.
  auto* context = new rMessage("Reading node", rString(), rMessage::Debug | rMessage::Highlight);
  auto* message = new rMessage("Node has no name");
  context->AddChild(message);
  std::unique_ptr<rMessage> root(context);

  TFormMessages panel(nullptr, TFormMessages::Standalone{});
  // The inner message is passed, and the debug context around it is found through its parent.
  panel.PrintMessage(*message);
  // The hidden context takes no indentation either: the message starts at column 0, while below,
  // with debug shown, it moves in by one space.
  EXPECT_EQ(Lines(panel), (std::vector<Line>{{"Node has no name", navy}}));

  // Empties the text so that the comparison below sees the second print alone.
  panel.ClearMessages();
  panel.findChild<QAction*>("DebugMessages1")->trigger();  // the menu item turns it on
  EXPECT_TRUE(panel.GetDebugDisplay());
  panel.PrintMessage(*message);
  EXPECT_EQ(Lines(panel), (std::vector<Line>{{"Reading node", olive}, {" Node has no name", navy}}));
}

TEST(MessagePanel, ClearEmptiesTheTextButKeepsThePrintedPath) {
  TFormMessages panel(nullptr, TFormMessages::Standalone{});
  rMessageContext& c = panel.GetMessageContext();
  {
    rMessageLevel a("A"), b("B");
    c.AddMessage("one");
    Drain();
    panel.findChild<QAction*>("actClearMessages")->trigger();
    EXPECT_TRUE(Lines(panel).empty());
    // The path ends with the message itself, after its contexts, and outlives the text it
    // describes.
    EXPECT_EQ(panel.GetPrintedPath(), (std::vector<rString>{"A", "B", "one"}));
    c.AddMessage("two");
    Drain();
  }
  // A and B are still in the printed path, so they are not repeated; the two spaces show that
  // "two" keeps its depth although no context line stands above it.
  EXPECT_EQ(Lines(panel), (std::vector<Line>{{"  two", navy}}));
}

TEST(MessagePanel, ControlsCarryTheirNames) {
  TFormMessages panel(nullptr, TFormMessages::Standalone{});
  EXPECT_EQ(panel.objectName(), "FormMessages");
  EXPECT_EQ(panel.windowTitle(), "Messages");
  QTextEdit* edit = Edit(panel);
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit->lineWrapMode(), QTextEdit::NoWrap);
  auto* menu = panel.findChild<QMenu*>("PopupMenu1");
  ASSERT_TRUE(menu);
  QList<QAction*> items = menu->actions();
  // The separator counts as an action, so three commands make four items.
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0]->objectName(), "actClearMessages");
  EXPECT_EQ(items[0]->text(), "Clear");
  EXPECT_EQ(items[1]->objectName(), "actSaveMessages");
  EXPECT_EQ(items[1]->text(), "Save");
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_EQ(items[3]->objectName(), "DebugMessages1");
  EXPECT_EQ(items[3]->text(), "Debug Messages");
  EXPECT_TRUE(items[3]->isCheckable());
  auto* dialog = panel.findChild<QFileDialog*>("SaveDialog1");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "Save Messages");
  EXPECT_EQ(dialog->defaultSuffix(), "txt");
  EXPECT_EQ(dialog->nameFilters(), QStringList({"Text Files (*.txt)", "All Files (*)"}));  // each pattern once
  // Creating the panel has made its context the current one, also for a standalone panel.
  EXPECT_EQ(rMessageContext::Get(), &panel.GetMessageContext());
  EXPECT_EQ(panel.GetMessageContext().GetName(), rString("Main Context"));
  EXPECT_TRUE(IsFormClassRegistered("FormMessages"));
}

TEST(MessagePanel, SavesOneLinePerPrintedLine) {
  zstest::TempDir tmp;
  TFormMessages panel(nullptr, TFormMessages::Standalone{});
  {
    rMessageLevel a("A");
    panel.GetMessageContext().AddMessage("x\ny");
  }
  Drain();
  ASSERT_TRUE(panel.SaveTo(QString::fromStdString(tmp / "messages.txt")));
  // The line break inside the message gives two saved lines, both indented under A, and the last
  // line ends with a newline too.
  EXPECT_EQ(zstest::ReadFile(tmp / "messages.txt"), "A\n x\n y\n");
  QString error;
  // The folders in this path do not exist, so the file can't be opened; SaveTo reports that by its
  // result and the error text.
  EXPECT_FALSE(panel.SaveTo(QString::fromStdString(tmp / "no/such/folder.txt"), &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(MessagePanel, MessagesFromFourThreadsAllAppearInPostingOrderPerThread) {
  TFormMessages panel(nullptr, TFormMessages::Standalone{});
  rMessageContext& context = panel.GetMessageContext();
  constexpr int kThreads = 4, kEach = 250;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();  // all start together
      // No two texts are equal, so the rule that drops a repeated message can't swallow one and
      // the total stays exact.
      for (int i = 0; i < kEach; ++i) context.AddMessage(Format("T%d %d", t, i));
    });
  // The GUI thread keeps printing while the threads post.
  while (ready.load() < kThreads) QApplication::processEvents();
  // Prints run here while threads may still be posting, which mixes the two sides instead of
  // printing everything at the end.
  for (int n = 0; n < 50; ++n) QApplication::processEvents();
  // Posting has to be over before Drain, or messages could arrive after the jobs were waited for.
  for (std::thread& th : threads) th.join();
  Drain();

  std::vector<Line> lines = Lines(panel);
  ASSERT_EQ(int(lines.size()), kThreads * kEach);
  // The number expected next from each thread; threads may interleave freely, but their own
  // numbers must rise by one.
  int next[kThreads] = {};
  for (const Line& l : lines) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(l.text.toUtf8().constData(), "T%d %d", &t, &i), 2) << l;
    ASSERT_TRUE(t >= 0 && t < kThreads) << l;
    EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
    // Continues from the number found, so a single gap is reported once and not for each line
    // after it.
    next[t] = i + 1;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEach);
}

TEST(MessagePanel, NothingTouchesAPanelThatDiedWithMessagesOnTheirWay) {
  for (int round = 0; round < 5; ++round) {
    auto panel = std::make_unique<TFormMessages>(nullptr, TFormMessages::Standalone{});
    // QPointer turns null when the edit is deleted, which makes the panel's end visible without
    // touching freed memory.
    QPointer<QTextEdit> edit = Edit(*panel);
    rMessageContext& context = panel->GetMessageContext();
    std::thread poster([&] {
      for (int i = 0; i < 300; ++i) context.AddMessage(Format("m %d", i));
    });
    // The thread posts through a reference into the panel, so it must have ended before the panel
    // is reset.
    poster.join();
    // Rounds 1 and 3 print some messages first; rounds 0, 2 and 4 destroy the panel with no event
    // processed.
    if (round % 2) QApplication::processEvents();  // some printed, some not
    panel.reset();  // the job may still be draining; prints are queued
    EXPECT_TRUE(edit.isNull());
    Drain();  // the queued prints run and find no panel
  }
}

// A message the drain job already handed to the GUI thread is printed
// before the panel goes; one still queued is not.
TEST(MessagePanel, MessagesHandedOverArePrintedAsThePanelGoes) {
  auto panel = std::make_unique<TFormMessages>(nullptr, TFormMessages::Standalone{});
  QTextEdit* edit = Edit(*panel);
  QString lastText;
  // Keeps a copy of the text at each change, because the edit itself is gone when the result is
  // checked.
  QObject::connect(edit, &QTextEdit::textChanged, [&] { lastText = edit->toPlainText(); });
  {
    rMessageLevel a("A");
    panel->GetMessageContext().AddMessage("bye");
  }
  // Drain would also process events and print the message; waiting for the jobs alone leaves the
  // print pending.
  ASSERT_TRUE(rJob::Finish(20000));  // handed over, its print not yet run
  EXPECT_TRUE(lastText.isEmpty());
  panel.reset();
  EXPECT_EQ(lastText, "A\n bye");
  Drain();  // the print queued for it finds nothing left
}

}  // namespace

namespace {

TEST(MessagePanelInMainWindow, DocksIntoPanelMessagesWithColourOneOfTheParameters) {
  TFormMain main;
  // The test creates no panel itself: the main window's constructor has made it, and it is found
  // by its form name.
  auto* panel = qobject_cast<TFormMessages*>(GetFormByName("FormMessages"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetMainWindow(), &main);
  EXPECT_EQ(panel->parentWidget(), main.GetPanelMessages());
  EXPECT_EQ(panel->palette().color(QPalette::Window), main.GetParameters()->GetColor(1));
  EXPECT_EQ(rMessageContext::Get(), &panel->GetMessageContext());
}

TEST(MessagePanelInMainWindow, WithoutAMainWindowIsAnInternalFault) {
  // Without the Standalone tag the constructor insists on a main window, and its failed assertion
  // arrives as an exception.
  EXPECT_THROW(TFormMessages panel(nullptr), rAssertFailure);
}

}  // namespace
