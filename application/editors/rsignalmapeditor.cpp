/*
 * Holds a replaceable modal dialog runner; EditSignalMap always answers false.
 */
#include "editors/rsignalmapeditor.h"

std::function<int(QDialog*)> rSignalMapEditor::Exec = [](QDialog* dialog) { return dialog->exec(); };

bool EditSignalMap(QWidget*, rSimSignalMap*) { return false; }
