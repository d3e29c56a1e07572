#pragma once
// Opening documents and web pages for the user: the help file, the product
// and maker home pages, documents attached to components and links of notes.
//
// Only two kinds of target are ever opened, both through the desktop's URL
// opener (QDesktopServices), never by starting a program named in the text:
//   - a local regular file the desktop shows as a document: text, a
//     picture, a PDF, an office document or a web page, by the content type
//     the desktop judges from its name and its content; never one that is
//     executable or of a type the desktop starts or hands to a program that
//     acts on it (".desktop", ".exe", ".sh", ".jar", ".jnlp", ".url",
//     ".reg", ".vbs", ".ica" ..., also without a suffix where the content
//     says so). It is given as a path (absolute, or relative to the current
//     folder) or a "file:" address;
//   - an "http", "https" or "mailto" address; a "mailto:" address without
//     its "attach" and "attachment" fields, which mail programs would take
//     as files of the user's to attach.
// Anything else (another scheme, a folder, a program, a file of another
// kind, a missing file or one the user may not read) is refused with a
// warning that says why and names the target. Nothing is asked before a
// target is opened.
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/rstring.h"

class QUrl;
class QWidget;

// What hands an address to the desktop; QDesktopServices::openUrl unless
// replaced (tests catch the addresses). An empty function restores it.
using rUrlOpener = std::function<bool(const QUrl&)>;
void SetUrlOpener(rUrlOpener opener);

// Opens file (a path or an address). False when
// refused or the desktop could not open it; a refusal or failure
// is explained in a warning box (caption "Warning"): a file or path that is
// not there, one the user may not read and one the desktop has no program
// for in the shell's words alone ("The specified file was not found."), a
// target the program refuses to open with the target named. The desktop's
// opener (xdg-open) is watched: that it found no program, or that the one it
// chose failed, is known only when it ends, and the warning comes then.
bool OpenDocument(QWidget* window, const rString& file);
// Opens an "http", "https" or "mailto" address in the user's browser (mail
// program); false for any other text or when the desktop could not open it.
// No message is shown.
bool OpenUrlInBrowser(QWidget* window, const rString& address);
// Opens a document attached to a component. A catalogue address becomes a
// file address; an entry of a container file is first copied out into the
// program's private temporary folder under the entry's own file name, and
// the copy is opened. False when nothing was opened, which a warning
// explains (an entry that is not there, a copy that could not be written).
bool OpenAttachment(QWidget* window, const rString& address);
// The program's user guide, an HTML page the desktop shows: the program's
// path with ".html" in place of its extension (it is built beside the
// program) unless set otherwise. Help > Help Document (F1) opens it with
// OpenDocument.
void SetHelpFile(const rString& file);
rString HelpFile();
// The private folder that holds the copies: a folder of its own (mode
// 0700, unique name, made on first use) in the system's temporary folder;
// empty when none can be made. It stays when the program ends, since a mail
// program may read its attachments only when the user sends the mail.
rString AttachmentFolder();

// Serves the foundation's "mailto:" scheme with the user's mail program when
// the desktop has one, on the GUI thread: the text written to a "mailto:"
// address becomes the mail's body. With xdg-email on the PATH the mail is
// started through it (MailArguments), so files named in the address are
// attached; with only xdg-open the address with its body ("&body=",
// percent-encoded) goes to the URL opener. A mail program that cannot be
// started, or an xdg-email that ends in failure, is reported in a warning
// box. Answers whether the scheme is
// served. RemoveMailHandler takes it away again.
bool InstallMailHandler();
void RemoveMailHandler();
// What starts xdg-email; QProcess::startDetached (never a shell) unless
// replaced (tests catch the arguments). An empty function restores it.
using rMailLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;
void SetMailLauncher(rMailLauncher launcher);
// xdg-email's arguments for a "mailto:" address and a body: "subject" gives
// the subject; every other pair of the query whose value is the "file:"
// address of a regular file is attached as a copy in AttachmentFolder()
// under the pair's name (its last path part); recipients before "?" go last.
QStringList MailArguments(const rString& address, const rString& body);
// The address the mail program is given: address with body appended.
rString MailUrlWithBody(const rString& address, const rString& body);
