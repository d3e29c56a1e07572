#pragma once
// What the teach window's units share: the property that carries the
// enabling Tag of a control or an action, and the pictures the window draws
// for its image lists (a skin may replace them).
#include <QImage>
#include <QPixmap>
#include <QVector>

namespace wexwindow {

// The enabling Tag of a control or an action (see unitwex.h).
inline constexpr const char* kTagProperty = "zsTag";

// The routine pictures (ImageListRoutine) by image index: 0 a sequence,
// 1 cut, 2 copy, 3 paste, 4 new, 5 delete, 6 the current sequence.
QImage WexRoutinePicture(int index);
// The program actions' pictures: 22 load, 23 save, 25 export to Nexcode.
QImage WexProgramPicture(int index);
// The jog buttons' large pictures (32 by 32): 0 jog joints, 1 translate
// the tool, 2 rotate the tool.
QImage WexJogPicture(int index);
// The statement pictures by image index (the grid's and the statement
// actions').
QVector<QPixmap> WexStatementPictures();

}  // namespace wexwindow
