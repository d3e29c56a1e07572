/*
 * Holds the replaceable function that by default runs a dialog modally.
 */
#include "editors/rframelisteditor.h"

std::function<int(QDialog*)> rFrameListEditor::Exec = [](QDialog* dialog) { return dialog->exec(); };

bool EditFrameList(QWidget*, rSimExportList*) { return false; }
