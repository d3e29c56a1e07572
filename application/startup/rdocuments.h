#pragma once
// Opening documents and web pages for the user: the help file, the product
// and maker home pages, documents attached to components and links of notes.
//
// Only two kinds of target are ever opened, both through the desktop's URL
// opener (QDesktopServices), never by starting a program named in the text:
//   - a local regular file that is not a program (a path or a "file:"
//     address; neither executable nor of a type the desktop starts, such as
//     ".desktop", ".exe", ".sh", ".jar");
//   - an "http", "https" or "mailto" address.
// Anything else (another scheme, a folder, an executable, a missing file) is
// refused with a warning that says why and names the target. OpenDocument
// asks first, naming the target, because the text may come from a layout or
// a component.
#include <functional>

#include "foundation/rstring.h"

class QUrl;
class QWidget;

// What hands an address to the desktop; QDesktopServices::openUrl unless
// replaced (tests catch the addresses). An empty function restores it.
using rUrlOpener = std::function<bool(const QUrl&)>;
void SetUrlOpener(rUrlOpener opener);

// Opens file (a path or an address) after the user confirmed it. False when
// refused, declined or the desktop could not open it; a refusal or failure
// is explained in a warning box (caption "Warning").
bool OpenDocument(QWidget* window, const rString& file);
// Opens an "http", "https" or "mailto" address in the user's browser (mail
// program); false for any other text or when the desktop could not open it.
// No message is shown.
bool OpenUrlInBrowser(QWidget* window, const rString& address);
// Opens a document attached to a component. A catalogue address becomes a
// file address; an entry of a container file is first copied out into the
// program's private temporary folder under the entry's own file name, and
// the copy is opened. False when nothing was opened.
bool OpenAttachment(QWidget* window, const rString& address);
// The private folder that holds the copies (mode 0700, made on first use and
// removed when the program ends); empty when it cannot be made.
rString AttachmentFolder();

// Serves the foundation's "mailto:" scheme with the user's mail program when
// the desktop has one (xdg-email or xdg-open on the PATH): the text written
// to a "mailto:" address becomes its body ("&body=", percent-encoded), and
// the address is opened through the URL opener on the GUI thread; a mail
// program that cannot be started is reported in a warning box. Answers
// whether the scheme is served. RemoveMailHandler takes it away again.
bool InstallMailHandler();
void RemoveMailHandler();
// The address the mail program is given: address with body appended.
rString MailUrlWithBody(const rString& address, const rString& body);
