#pragma once
// Helpers of the program's tests.
#include <QString>

class QWidget;

namespace zsapptest {

// The surface format the program sets before its application object exists.
void SetDefaultSurfaceFormat();

// Grabs the widget into <screenshot folder>/<name>.png and answers the path
// (empty when writing failed). The folder is $ZS_SCREENSHOT_DIR or
// build/<tree>/screenshots.
QString Screenshot(QWidget* widget, const QString& name);

}  // namespace zsapptest
