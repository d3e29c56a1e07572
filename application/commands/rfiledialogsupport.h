#pragma once
// What the file dialog commands share: the translation of the commands'
// filter texts into the name filters of a QFileDialog, the URI handed back
// for a chosen file, and the preset of a save dialog's file or folder.
//
// A filter text is a sequence of entries "Description|pattern" joined by "|"
// ("Bitmap|*.bmp|JPEG|*.jpg"); a pattern may list several patterns separated
// by ";". Entry k (counted from 1) is the k-th pair; an entry without its
// pattern runs to the end of the text.
#include <QString>
#include <QStringList>

#include "foundation/rstring.h"
#include "foundation/ruri.h"

class QFileDialog;

namespace rFileDialogSupport {

// The entries of a filter text, one "Description|pattern" text each.
QStringList FilterEntries(const rString& filter);
// Entry k (from 1) of a filter text; the last entry when k is past the end,
// the first when k is below 1; empty for an empty text.
rString FilterEntry(const rString& filter, int k);
// The dialog's name filters, one per entry, in entry order:
// "Description (pattern pattern)"; "*.*" becomes "*" and an entry without
// pattern offers "*". A description that ends with its own list of patterns
// ("Text Files (*.txt)") loses that list, so no pattern shows twice.
QStringList NameFilters(const rString& filter);
// The address a picture of the layout at layout is proposed at: beside it,
// under its name, with the extension of the picture type that the writer
// filter text starts on, so that the file the dialog names (and asks about
// replacing) is the file the picture is written to. Unchanged when no
// writer matches.
void ProposeImageBeside(rUri& layout, const rString& writerFilter);
// Sets the dialog's name filters from a filter text and selects entry k.
void SetFilter(QFileDialog* dialog, const rString& filter, int k);
// The index (from 1) of the entry selected in the dialog; 1 when none is.
int SelectedEntry(const QFileDialog* dialog, const rString& filter);

// The "file:" URI of an absolute path, made from the local path ("#", "%"
// and "\" stay part of the names). False for a relative path and when the
// URI would not give back the path exactly, so that no other file is ever
// handed back.
bool FileUriOf(const QString& path, rUri& uri);

// How an address is shown to the user: a local file by its path, as the
// user knows it ("#" and "%" in its names as they are, not escaped), any
// other address (an archive's entry, a web address) as its text.
QString ShownAddress(const rUri& uri);
// The address a shown or typed text names: an absolute path is that local
// file, whatever its names hold; anything else is read as an address.
rUri TypedAddress(const QString& text);

// Why path's file name is longer than its folder's file system takes (in
// bytes, as the system spells the name), or empty when it is not.
QString NameTooLong(const QString& path);

// Sets file to the URI of the chosen path and answers true; a path that
// cannot be used (a name too long, one no URI gives back exactly) is refused
// with a warning box that says why, and leaves file as it was.
bool HandBack(const QString& chosen, rUri& file);

// Presets a save dialog from the file argument: a URI naming a file selects
// that file, one naming a folder (ending with "/") opens the dialog there
// with no file name.
void PresetFileOrFolder(QFileDialog* dialog, const rUri& file);
// Opens the dialog in a folder: path itself when it is a folder, else the
// folder holding it. An empty path changes nothing.
void SetInitialFolder(QFileDialog* dialog, const rString& path);

// Shows the dialog modally; the first chosen file when the user confirmed.
// While the typed name is longer than its folder takes (the dialog then
// greys its Save button), a line under its fields says why. A completion
// list of the dialog still open afterwards is closed.
bool Run(QFileDialog* dialog, QString& chosen);

}  // namespace rFileDialogSupport
