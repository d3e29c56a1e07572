#pragma once
// The message panel: prints every message of the main message context under
// the chain of contexts it was raised in. In a main window it also posts
// what the commands report (the command manager's messages, warnings and
// errors) on that context, so they print like any other message. Messages may be posted from any
// thread; the panel queues them under its lock, one drain job hands them to
// the GUI thread in order, and the GUI thread prints them.
//
// Threads: QueueMessage runs on the poster's thread (inside the context's
// message event). It keeps its own copy of the message with its contexts;
// the copy is shared between the queue, the drain job and the GUI thread's
// queued print, so none of them frees it under another. The queue outlives
// the panel while a job or a queued print still holds it, and a print that
// arrives after the panel died does nothing. Everything else runs on the GUI
// thread.
//
// Printing: a message is printed under the contexts that differ from those
// of the message printed before it, one space of indentation per level;
// continuation lines of a text keep the indentation. Colours: navy for plain
// and unhighlighted lines, maroon for warnings, red for errors (after an
// "Error" box), olive for debug messages, which are shown only while "Debug
// Messages" is checked.
#include <QColor>
#include <QWidget>
#include <memory>
#include <vector>

#include "foundation/rstring.h"

class QAction;
class QFileDialog;
class QMenu;
class QTextEdit;
class TFormMain;
class rEventClient;
class rMessage;
class rMessageContext;

class TFormMessages : public QWidget {
  Q_OBJECT
public:
  // Finds its main window (the owner, else the application's main window;
  // none is an internal fault), docks itself into the main window's
  // PanelMessages and takes colour 1 of its parameters.
  explicit TFormMessages(QWidget* owner = nullptr);
  // A panel outside any main window (not docked, default colour).
  struct Standalone {};
  TFormMessages(QWidget* owner, Standalone);
  ~TFormMessages() override;

  // The main message context ("Main Context"); made current at creation.
  rMessageContext& GetMessageContext() { return *context_; }
  TFormMain* GetMainWindow() const { return mainWindow_; }

  // Poster's thread: queues a copy of message and starts a drain job when
  // none runs. The context argument is not used.
  void QueueMessage(rMessageContext* context, rMessage* message);

  // GUI thread.
  void PrintMessage(const rMessage& message);
  bool GetDebugDisplay() const { return debugDisplay_; }
  void SetDebugDisplay(bool on);
  // Texts of the context chain of the last printed message, outermost first.
  const std::vector<rString>& GetPrintedPath() const { return printedPath_; }
  // "Clear": empties the text (the printed path stays).
  void ClearMessages();
  // "Save": asks for a file in SaveDialog1 (opened in the documents folder)
  // and writes the text there, one line per printed line.
  void SaveMessages();
  // Writes the text to path; false (with the reason) when it cannot.
  bool SaveTo(const QString& path, QString* error = nullptr) const;

  static const QColor Navy, Maroon, Red, Olive;

private:
  struct Queue;
  class MsgJob;

  void Build();
  void Connect();
  void AppendLine(const QString& line, const QColor& colour);

  std::shared_ptr<Queue> queue_;
  TFormMain* mainWindow_ = nullptr;
  std::vector<rString> printedPath_;
  std::unique_ptr<rEventClient> links_;
  bool debugDisplay_ = false;
  std::unique_ptr<rMessageContext> context_;

  QTextEdit* richEdit_ = nullptr;
  QMenu* popupMenu_ = nullptr;
  QAction* actClear_ = nullptr;
  QAction* actSave_ = nullptr;
  QAction* debugMessages_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
};
