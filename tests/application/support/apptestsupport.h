#pragma once
// Helpers of the program's tests.
#include <QPoint>
#include <QString>

class QWidget;

namespace zsapptest {

// The surface format the program sets before its application object exists.
void SetDefaultSurfaceFormat();

// Grabs the widget into <screenshot folder>/<name>.png and answers the path
// (empty when writing failed). The folder is $ZS_SCREENSHOT_DIR or
// build/<tree>/screenshots.
QString Screenshot(QWidget* widget, const QString& name);

// A mouse move with no button held, delivered to the widget itself.
// QTest moves the display's real pointer for such a move, which another
// program's window on the same display can cover or move on.
void Hover(QWidget* widget, QPoint at);

}  // namespace zsapptest
