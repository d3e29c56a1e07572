#include "startup/rdocuments.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <cerrno>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/rdialog.h"
#include "foundation/rmainthread.h"
#include "foundation/rschemehandler.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"

namespace {

rUrlOpener& Opener() {
  static rUrlOpener opener;
  return opener;
}

bool OpenUrl(const QUrl& url) { return Opener() ? Opener()(url) : QDesktopServices::openUrl(url); }

// A refusal of the program's own names what was refused (%1) and, when
// given, why (%2); the desktop's failures are said in the shell's own words,
// which name nothing.
void Warn(const char* text, const QString& target, const QString& why = QString()) {
  const rString message(rxlt(text, target.toUtf8().constData(), why.toUtf8().constData()));
  const rString caption(rxlt("Warning"));
  dIzuzDialog::GetGlobal()->Message(message.c_str(), caption.c_str(), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
}

bool IsWebScheme(const QString& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Fields of a "mailto:" address that mail programs take as files to attach
// to the draft: a link in a layout must not send a file of the user's.
bool IsAttachField(const QString& key) {
  return key.compare("attach", Qt::CaseInsensitive) == 0 || key.compare("attachment", Qt::CaseInsensitive) == 0;
}

// The web address of text, or an invalid URL when text is none. A "mailto:"
// address goes on without the fields that would attach files.
QUrl WebAddress(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || !IsWebScheme(url.scheme().toLower())) return QUrl();
  if (url.scheme().toLower() != "mailto" && url.host().isEmpty()) return QUrl();
  if (url.scheme().toLower() == "mailto" && url.hasQuery()) {
    QUrlQuery query(url);
    bool dropped = false;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
      if (!IsAttachField(key)) continue;
      query.removeAllQueryItems(key);
      dropped = true;
    }
    if (dropped) {
      url.setQuery(query);
      if (query.isEmpty()) url.setQuery(QString());
    }
  }
  return url;
}

// Files the desktop would start rather than show, whatever their mode, and
// files it hands to a program that fetches code and runs or installs it
// (Java Web Start, application references and bundles of the software
// stores).
bool IsProgramType(const QString& suffix) {
  static const QStringList kTypes{"desktop", "exe",         "bat",         "cmd",     "com",
                                  "msi",     "jar",         "appimage",    "sh",      "run",
                                  "jnlp",    "flatpakref",  "flatpakrepo", "flatpak", "application",
                                  "appref-ms", "snap",      "xpi",         "deb",     "rpm"};
  return kTypes.contains(suffix.toLower());
}

// Whether the desktop takes the file for a program, a script or a launcher
// by its content type, which it judges by the content where the name says
// nothing (a suffix-less script, a renamed launcher).
bool IsProgramContent(const QString& path) {
  static const char* const kTypes[] = {"application/x-executable",  "application/x-sharedlib",
                                       "application/x-pie-executable", "application/x-desktop",
                                       "application/x-shellscript", "application/x-ms-dos-executable",
                                       "application/x-msdownload",   "application/x-msi",
                                       "application/java-archive",   "application/x-java-archive",
                                       "application/vnd.appimage",   "application/x-iso9660-appimage",
                                       "application/x-java-jnlp-file", "application/vnd.flatpak.ref",
                                       "application/vnd.flatpak.repo", "application/vnd.flatpak",
                                       "application/x-ms-application", "application/vnd.snap",
                                       "application/x-xpinstall",    "application/vnd.debian.binary-package",
                                       "application/x-rpm"};
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  for (const char* name : kTypes)
    if (type.inherits(QString::fromLatin1(name))) return true;
  return false;
}

// Whether the desktop shows the file as a document: text, a picture, a PDF,
// an office document or a web page, by the content type the desktop itself
// judges from the name and the content, and by the content alone where that
// says it is another kind of text. Exact types, not their kin: a
// registry extract, a VBScript, a remote-session file or an internet
// shortcut all count as text to the type database, and the desktop hands
// each to a program that acts on it. Office documents typed as holding
// macros are left out for the same reason.
bool IsDocumentContent(const QString& path) {
  static const QStringList kTypes{"text/plain",
                                  "text/csv",
                                  "text/tab-separated-values",
                                  "text/markdown",
                                  "text/x-log",
                                  "text/x-readme",
                                  "text/html",
                                  "application/xhtml+xml",
                                  "application/pdf",
                                  "application/rtf",
                                  "application/msword",
                                  "application/vnd.ms-excel",
                                  "application/vnd.ms-powerpoint"};
  static const QStringList kFamilies{"image/", "application/vnd.oasis.opendocument.",
                                     "application/vnd.openxmlformats-officedocument."};
  const auto isDocument = [](const QString& name) {
    if (kTypes.contains(name)) return true;
    for (const QString& family : kFamilies)
      if (name.startsWith(family)) return true;
    return false;
  };
  const QMimeDatabase types;
  const QString type = types.mimeTypeForFile(path).name();
  if (!isDocument(type)) return false;
  if (type != "text/plain") return true;
  // Taken for plain text, a file whose content is another kind of text (an
  // internet shortcut saved as ".txt") is that kind to a desktop that
  // judges by content.
  const QMimeType content = types.mimeTypeForFile(path, QMimeDatabase::MatchContent);
  return isDocument(content.name()) || !content.inherits("text/plain");
}

// The local path text names ("file:" address, or a path: an absolute one,
// or one relative to the current folder), else empty (another scheme).
QString LocalPath(const QString& text) {
  const QUrl url(text);
  if (url.scheme().compare("file", Qt::CaseInsensitive) == 0) {
    const rString path = rUri(rString(text.toUtf8().constData())).GetLocalPath();
    return QString::fromUtf8(path.c_str());
  }
  if (text.startsWith('/')) return text;
  if (!text.isEmpty() && url.scheme().isEmpty()) return QDir::current().absoluteFilePath(text);
  return QString();
}

// Whether the user may not read the file: a program shown the file would
// only report a failure of its own, if anything.
bool ReadDenied(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EACCES || errno == EPERM;
}

}  // namespace

void SetUrlOpener(rUrlOpener opener) { Opener() = std::move(opener); }

namespace {

rString& HelpFileSetting() {
  static rString file;
  return file;
}

}  // namespace

void SetHelpFile(const rString& file) { HelpFileSetting() = file; }

rString HelpFile() {
  if (!HelpFileSetting().IsEmpty()) return HelpFileSetting();
  const QFileInfo program(QCoreApplication::applicationFilePath());
  return rString((program.absolutePath() + "/" + program.completeBaseName() + ".html").toUtf8().constData());
}

namespace {

// The shell's words for a desktop opener (xdg-open, xdg-email) that ended
// in failure, by its exit status (crashed: it died; -1: it could not be
// started at all).
const char* OpenerFailureText(int code, bool crashed) {
  if (crashed) return "Unknown Error";
  // No opener, or none for this kind of file.
  if (code == -1 || code == 3) return "There is no application associated with the given filename extension.";
  if (code == 2) return "The specified file was not found.";
  // The program it chose did not take the file.
  if (code == 4) return "The filename association is incomplete or invalid.";
  return "Unknown Error";
}

// Starts a desktop opener and watches it: the desktop's URL opener
// (QDesktopServices) answers true as soon as it has started xdg-open, even
// when xdg-open then finds no program for the file, and the user would see
// nothing at all. The opener's exit status says whether it found one:
// failed(code, crashed) runs on the GUI thread when it did not (code -1:
// it could not be started). The opener may wait for the program it
// started, so the watch never blocks.
// The watch belongs to no object: one still running when the program ends
// is left alone (deleting it would kill the opener and perhaps the program
// it started) and says nothing any more.
void StartWatched(const QString& program, const QStringList& arguments,
                  std::function<void(int code, bool crashed)> failed) {
  auto* process = new QProcess;
  process->setProgram(program);
  process->setArguments(arguments);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus how) {
    if (how != QProcess::NormalExit)
      failed(code, true);
    else if (code != 0)
      failed(code, false);
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;  // a crash is reported by finished
    failed(-1, false);
    process->deleteLater();
  });
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, process,
                   [process] { process->disconnect(); });
  process->start();
}

// xdg-open's argument for a target: a local file by its absolute path, so
// never taken for an option.
QString OpenerArgument(const QUrl& target) {
  return target.isLocalFile() ? target.toLocalFile() : target.toString(QUrl::FullyEncoded);
}

// Hands a document or an address to xdg-open and watches it; a failure is
// said in the shell's words. Without xdg-open the desktop's opener is
// asked.
bool OpenWatchedDocument(const QUrl& target) {
  const QString opener = QStandardPaths::findExecutable("xdg-open");
  if (opener.isEmpty()) return QDesktopServices::openUrl(target);
  StartWatched(opener, {OpenerArgument(target)},
               [](int code, bool crashed) { Warn(OpenerFailureText(code, crashed), QString()); });
  return true;
}

// Opens file; a failure is said in a warning box.
bool OpenChecked(const rString& file) {
  const QString text = QString::fromUtf8(file.c_str()).trimmed();
  QUrl target = WebAddress(text);
  if (!target.isValid()) {
    const QString path = LocalPath(text);
    if (path.isEmpty()) {
      Warn("Only local files and web or mail addresses can be opened: %1", text);
      return false;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
      Warn(info.dir().exists() ? "The specified file was not found." : "The specified path was not found.", path);
      return false;
    }
    if (!info.isFile() || info.isExecutable() || IsProgramType(info.suffix()) || IsProgramContent(path)) {
      Warn("Programs and folders are not opened: %1", path);
      return false;
    }
    if (ReadDenied(path)) {
      Warn("The operating system denied access to the specified file.", path);
      return false;
    }
    if (!IsDocumentContent(path)) {
      Warn("Only documents (text, pictures, PDF, office documents and web pages) can be opened: %1", path);
      return false;
    }
    target = QUrl::fromLocalFile(info.absoluteFilePath());
  }
  if (!(Opener() ? OpenUrl(target) : OpenWatchedDocument(target))) {
    Warn("There is no application associated with the given filename extension.", QString());
    return false;
  }
  return true;
}

}  // namespace

bool OpenDocument(QWidget*, const rString& file) { return OpenChecked(file); }

bool OpenUrlInBrowser(QWidget*, const rString& address) {
  const QUrl url = WebAddress(QString::fromUtf8(address.c_str()).trimmed());
  return url.isValid() && OpenUrl(url);
}

rString AttachmentFolder() {
  static std::unique_ptr<QTemporaryDir> folder;
  if (!folder) {
    // A folder of its own (unique name, mode 0700) in the system's temporary
    // folder: a fixed name there would let another user plant a link that
    // the copy is written through. Kept when the program ends: a mail
    // program may read its attachments only when the user sends the mail.
    folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zemostudio-XXXXXX");
    folder->setAutoRemove(false);
    if (folder->isValid()) QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return folder->isValid() ? rString(folder->path().toUtf8().constData()) : rString();
}

bool OpenAttachment(QWidget* window, const rString& address) {
  rUri uri(address);
  uri.ChangeScheme("moxel");
  uri.ChangeScheme("file");
  if (uri.GetScheme() != rString("file") || !uri.HasFragment()) return OpenDocument(window, uri.GetString());

  // Only the entry's own name is kept: nothing written lands outside the
  // private folder.
  const QString name = QFileInfo(QString::fromUtf8(uri.GetFragment().c_str())).fileName();
  std::unique_ptr<rStream> source(name.isEmpty() || name == "." || name == ".." ? nullptr : uri.Open(1));
  if (!source || !source->Assert()) {
    Warn("The specified file was not found.", QString());
    return false;
  }
  const rString folder = AttachmentFolder();
  const QString copy = QString::fromUtf8(folder.c_str()) + "/" + name;
  QFile target(copy);
  bool written = !folder.IsEmpty() && target.open(QIODevice::WriteOnly | QIODevice::Truncate);
  char buffer[4096];
  while (written) {
    const std::size_t n = source->ReadBytes(buffer, sizeof buffer);
    if (n == 0) break;
    written = target.write(buffer, qint64(n)) == qint64(n);
  }
  if (!written) {
    Warn("The document could not be copied to %1 to be opened: %2", folder.IsEmpty() ? QDir::tempPath() : copy,
         folder.IsEmpty() ? QString::fromUtf8(rxlt("no private folder can be made there")) : target.errorString());
    return false;
  }
  target.close();
  return OpenDocument(window, rString(copy.toUtf8().constData()));
}

rString MailUrlWithBody(const rString& address, const rString& body) {
  if (body.IsEmpty()) return address;
  return address + (address.Pos('?') >= 0 ? "&body=" : "?body=") + rSchemeHandler::PercentEncode(body);
}

namespace {

rMailLauncher& Launcher() {
  static rMailLauncher launcher;
  return launcher;
}

bool Launch(const QString& program, const QStringList& arguments) {
  return Launcher() ? Launcher()(program, arguments) : QProcess::startDetached(program, arguments);
}

}  // namespace

void SetMailLauncher(rMailLauncher launcher) { Launcher() = std::move(launcher); }

QStringList MailArguments(const rString& address, const rString& body) {
  const QUrl url(QString::fromUtf8(address.c_str()));
  QStringList arguments{"--utf8"};
  QString subject;
  QStringList attachments;
  const rString folder = AttachmentFolder();
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    if (key.compare("subject", Qt::CaseInsensitive) == 0) {
      subject = value;
      continue;
    }
    // Any other pair names an attachment: the file of a "file:" address,
    // given to the mail program as a copy under the pair's name, so the
    // receiver gets "Cell A.nwm" rather than a temporary file's name.
    if (!value.startsWith("file:", Qt::CaseInsensitive) || folder.IsEmpty()) continue;
    const QFileInfo source(QString::fromUtf8(rUri(rString(value.toUtf8().constData())).GetLocalPath().c_str()));
    const QString name = QFileInfo(key).fileName();
    if (!source.isFile() || name.isEmpty() || name == "." || name == "..") continue;
    const QString copy = QString::fromUtf8(folder.c_str()) + "/" + name;
    QFile::remove(copy);
    if (!QFile::copy(source.absoluteFilePath(), copy)) continue;
    attachments << copy;
  }
  if (!subject.isEmpty()) arguments << "--subject" << subject;
  if (!body.IsEmpty()) arguments << "--body" << QString::fromUtf8(body.c_str());
  for (const QString& file : attachments) arguments << "--attach" << file;
  const QString recipients = url.path();
  if (!recipients.isEmpty()) arguments << QString("mailto:") + recipients;
  return arguments;
}

bool InstallMailHandler() {
  const bool mailer = !QStandardPaths::findExecutable("xdg-email").isEmpty();
  if (!mailer && QStandardPaths::findExecutable("xdg-open").isEmpty()) {
    RemoveMailHandler();
    return false;
  }
  rSchemeHandler::Install("mailto", [mailer](const rString& address, const rString& body) {
    rMainThread::Post([mailer, address, body] {
      // The desktop's mail launcher takes attachments as files; a plain URL
      // opener can only hand over the address and the body.
      if (mailer && !Launcher()) {
        // Watched as a document is: a desktop without a mail program for
        // the address says so only in how xdg-email ends.
        StartWatched(QStandardPaths::findExecutable("xdg-email"), MailArguments(address, body),
                     [](int code, bool crashed) { Warn(OpenerFailureText(code, crashed), QString()); });
        return;
      }
      const bool started = mailer ? Launch("xdg-email", MailArguments(address, body))
                                  : OpenUrlInBrowser(nullptr, MailUrlWithBody(address, body));
      if (!started)
        Warn("No mail program could be started for %1", QString::fromUtf8(MailUrlWithBody(address, body).c_str()));
    });
  });
  return true;
}

void RemoveMailHandler() { rSchemeHandler::Install("mailto", nullptr); }
