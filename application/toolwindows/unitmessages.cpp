#include "toolwindows/unitmessages.h"

#include <QAction>
#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMetaObject>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <deque>

#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/rmutex.h"
#include "foundation/rthread.h"
#include "local/rxlt.h"
#include "commands/rcommander.h"
#include "commands/rfiledialogsupport.h"
#include "toolwindows/rformregistry.h"
#include "startup/rparameterinfo.h"
#include "scene/rmessage.h"
#include "mainwindow/unitmain.h"

ZS_REGISTER_FORM("FormMessages", TFormMessages)

const QColor TFormMessages::Navy(0x00, 0x00, 0x80);
const QColor TFormMessages::Maroon(0x80, 0x00, 0x00);
const QColor TFormMessages::Red(0xFF, 0x00, 0x00);
const QColor TFormMessages::Olive(0x80, 0x80, 0x00);

// The queue, shared by the panel, its drain job and the prints queued on the
// GUI thread: it lives until the last of them lets it go.
struct TFormMessages::Queue {
  rMutex lock;
  std::deque<std::shared_ptr<const rMessage>> messages;  // oldest first; under lock
  // Handed to the GUI thread, each with its queued print; under lock.
  std::deque<std::shared_ptr<const rMessage>> handed;
  bool jobRunning = false;                                // under lock
  TFormMessages* panel = nullptr;                         // GUI thread only; null once the panel died
};

// Drains the queue on a thread of its own and hands each message to the GUI
// thread, in queue order. Only one exists at a time.
class TFormMessages::MsgJob : public rRunnable {
public:
  explicit MsgJob(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

  void Run() override {
    Queue& q = *queue_;
    q.lock.Lock();
    while (!q.messages.empty()) {
      std::shared_ptr<const rMessage> message = std::move(q.messages.front());
      q.messages.pop_front();
      q.lock.Unlock();
      Hand(std::move(message));
      q.lock.Lock();
    }
    // Cleared under the lock QueueMessage tests it under: no message is ever
    // left without a job.
    q.jobRunning = false;
    q.lock.Unlock();
  }

private:
  void Hand(std::shared_ptr<const rMessage> message) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    {
      rMutexLock lock(queue_->lock);
      queue_->handed.push_back(std::move(message));
    }
    // A queued call on the application object: ordered, and always run on
    // the GUI thread whatever poster the libraries have installed. Each
    // prints the oldest handed message; the panel's destruction prints
    // those still waiting, and their calls then find none.
    QMetaObject::invokeMethod(
        app,
        [queue = queue_] {
          std::shared_ptr<const rMessage> next;
          {
            rMutexLock lock(queue->lock);
            if (queue->handed.empty()) return;
            next = std::move(queue->handed.front());
            queue->handed.pop_front();
          }
          if (queue->panel) queue->panel->PrintMessage(*next);
        },
        Qt::QueuedConnection);
  }

  std::shared_ptr<Queue> queue_;
};

// --- construction -------------------------------------------------------------

TFormMessages::TFormMessages(QWidget* owner, Standalone)
    : QWidget(owner),
      queue_(std::make_shared<Queue>()),
      links_(std::make_unique<rEventClient>()),
      context_(std::make_unique<rMessageContext>(rString(rxlt("Main Context")))) {
  queue_->panel = this;
  Build();
  Connect();
}

TFormMessages::TFormMessages(QWidget* owner) : TFormMessages(owner, Standalone{}) {
  mainWindow_ = FindMainWindow(owner);
  if (!rASSERT(mainWindow_)) return;
  if (QWidget* dock = mainWindow_->GetPanelMessages()) {
    setParent(dock);
    if (!dock->layout()) new QVBoxLayout(dock);
    dock->layout()->setContentsMargins(0, 0, 0, 0);
    dock->layout()->addWidget(this);
    show();
  }
  // What the commands report (a stand-in's notice, a failed load) goes to
  // the user through this panel: posted on the main context like every
  // other message, so an error's box is shown from the event loop, never
  // from inside the paint or the command that raised it.
  if (rCommander* commander = mainWindow_->GetCommandManager()) {
    connect(commander, &rCommander::OnMessage, this, [this, commander] { context_->AddMessage(commander->Message()); });
    connect(commander, &rCommander::OnWarning, this, [this, commander] { context_->AddWarning(commander->Warning()); });
    connect(commander, &rCommander::OnError, this, [this, commander] { context_->AddError(commander->Error()); });
  }
  if (rParameterInfo* parameters = mainWindow_->GetParameters()) {
    QPalette p = palette();
    p.setColor(QPalette::Window, parameters->GetColor(1));
    setPalette(p);
    setAutoFillBackground(true);
  }
}

TFormMessages::~TFormMessages() {
  // No poster reaches the panel once the connection is gone (the context's
  // lock serialises the two); then nothing queued or posted touches it.
  links_->DisconnectAll();
  // What is still queued is dropped; what was already handed to the GUI
  // thread is printed while the panel exists.
  std::deque<std::shared_ptr<const rMessage>> handed;
  {
    rMutexLock lock(queue_->lock);
    queue_->messages.clear();
    handed.swap(queue_->handed);
  }
  for (const std::shared_ptr<const rMessage>& message : handed) PrintMessage(*message);
  rMutexLock lock(queue_->lock);
  queue_->handed.clear();
  queue_->panel = nullptr;
}

void TFormMessages::Build() {
  setObjectName("FormMessages");
  setWindowTitle("Messages");
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  richEdit_ = new QTextEdit(this);
  richEdit_->setObjectName("RichEdit1");
  richEdit_->setReadOnly(true);
  richEdit_->setAcceptRichText(false);
  richEdit_->setLineWrapMode(QTextEdit::NoWrap);
  richEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  richEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font("MS Sans Serif");
  font.setPixelSize(12);
  richEdit_->setFont(font);
  QPalette p = richEdit_->palette();
  p.setColor(QPalette::Base, palette().color(QPalette::Button));
  richEdit_->setPalette(p);
  layout->addWidget(richEdit_);

  actClear_ = new QAction(rxlt("Clear"), this);
  actClear_->setObjectName("actClearMessages");
  actClear_->setToolTip(rxlt("Clear All Messages"));
  connect(actClear_, &QAction::triggered, this, &TFormMessages::ClearMessages);
  actSave_ = new QAction(rxlt("Save"), this);
  actSave_->setObjectName("actSaveMessages");
  actSave_->setToolTip(rxlt("Save Messages to a File"));
  connect(actSave_, &QAction::triggered, this, &TFormMessages::SaveMessages);
  debugMessages_ = new QAction(rxlt("Debug Messages"), this);
  debugMessages_->setObjectName("DebugMessages1");
  debugMessages_->setCheckable(true);
  connect(debugMessages_, &QAction::toggled, this, &TFormMessages::SetDebugDisplay);

  popupMenu_ = new QMenu(this);
  popupMenu_->setObjectName("PopupMenu1");
  popupMenu_->addAction(actClear_);
  popupMenu_->addAction(actSave_);
  popupMenu_->addSeparator();
  popupMenu_->addAction(debugMessages_);
  richEdit_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(richEdit_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popupMenu_->popup(richEdit_->viewport()->mapToGlobal(at)); });

  saveDialog_ = new QFileDialog(this);
  saveDialog_->setObjectName("SaveDialog1");
  saveDialog_->setOption(QFileDialog::DontUseNativeDialog);
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
  saveDialog_->setDefaultSuffix("txt");
  saveDialog_->setNameFilters(rFileDialogSupport::NameFilters("Text Files (*.txt)|*.txt|All Files (*.*)|*.*"));
  saveDialog_->selectFile("messages.txt");
  saveDialog_->setWindowTitle(rxlt("Save Messages"));
}

void TFormMessages::Connect() {
  context_->MakeCurrent();
  ::Connect(context_->GetMessageEvent(), this, &TFormMessages::QueueMessage, links_.get());
}

// --- queueing (poster's thread) ---------------------------------------------------

void TFormMessages::QueueMessage(rMessageContext*, rMessage* message) {
  if (!message) return;
  // The posted message lives only while the event fires: keep a copy with
  // its contexts.
  std::shared_ptr<const rMessage> copy(message->CopyWithContext());
  rMutexLock lock(queue_->lock);
  queue_->messages.push_back(std::move(copy));
  if (queue_->jobRunning) return;
  queue_->jobRunning = true;
  rJob::CreateDetached(new MsgJob(queue_));
}

// --- printing (GUI thread) -----------------------------------------------------

void TFormMessages::SetDebugDisplay(bool on) {
  debugDisplay_ = on;
  if (debugMessages_->isChecked() != on) debugMessages_->setChecked(on);
}

void TFormMessages::PrintMessage(const rMessage& message) {
  if (message.IsDebug() && !debugDisplay_) return;
  if (message.IsError()) {
    rString caption(rxlt("Error"));
    dIzuzDialog::GetGlobal()->Message(message.GetText().c_str(), caption.c_str(), dIzuzDialog::Error,
                                      dIzuzDialog::ButtonsOK);
  }

  // The chain, innermost first: the outermost context is at the back.
  std::vector<const rMessage*> chain;
  for (const rMessage* m = &message; m; m = m->GetParent())
    if (debugDisplay_ || !m->IsDebug()) chain.push_back(m);

  // What was printed last time is not printed again, the message itself
  // included, unless it reports a failure: a warning or error that comes
  // again is a failure that happened again, and is printed again.
  const bool failure = message.IsWarning() || message.IsError();
  const std::size_t keep = failure ? 1 : 0;
  std::size_t i = 0;
  while (i < printedPath_.size() && chain.size() > keep && chain.back()->GetText() == printedPath_[i]) {
    chain.pop_back();
    ++i;
  }
  printedPath_.resize(i);

  for (; !chain.empty(); chain.pop_back(), ++i) {
    const rMessage* m = chain.back();
    printedPath_.push_back(m->GetText());
    const QString indent(qsizetype(i), QLatin1Char(' '));
    QString line = indent + QString::fromUtf8(m->GetText().c_str());
    line.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
    QColor colour = Navy;
    if (m->IsWarning()) colour = Maroon;
    if (m->IsError()) colour = Red;
    if (!m->IsHighlight()) colour = Navy;
    if (m->IsDebug()) {
      if (!debugDisplay_) continue;
      colour = Olive;
    }
    AppendLine(line, colour);
  }
}

void TFormMessages::AppendLine(const QString& line, const QColor& colour) {
  QTextDocument* doc = richEdit_->document();
  const bool first = doc->isEmpty();
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  const int start = cursor.position() + (first ? 0 : 1);
  QTextCharFormat format;
  format.setForeground(colour);
  if (!first) cursor.insertBlock(cursor.blockFormat(), format);
  cursor.insertText(line, format);
  // The caret at the start of the new line, nothing selected: it is in view.
  QTextCursor caret(doc);
  caret.setPosition(start);
  richEdit_->setTextCursor(caret);
  richEdit_->ensureCursorVisible();
}

// --- actions ------------------------------------------------------------------------

void TFormMessages::ClearMessages() { richEdit_->clear(); }

bool TFormMessages::SaveTo(const QString& path, QString* error) const {
  QFile file(path);
  QByteArray text = richEdit_->toPlainText().toUtf8();
  if (!text.isEmpty()) text += '\n';
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

void TFormMessages::SaveMessages() {
  const QString initial = saveDialog_->directory().absolutePath();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir(documents).exists()) saveDialog_->setDirectory(documents);
  QString chosen;
  if (rFileDialogSupport::Run(saveDialog_, chosen)) {
    QString error;
    if (!SaveTo(chosen, &error)) {
      QByteArray text = (chosen + ": " + error).toUtf8();
      rString caption(rxlt("Error"));
      dIzuzDialog::GetGlobal()->Message(text.constData(), caption.c_str(), dIzuzDialog::Error,
                                        dIzuzDialog::ButtonsOK);
    }
  }
  saveDialog_->setDirectory(initial);
}
