#pragma once
// Pictures in the TGA format, as skins carry them: true colour (24 or 32
// bits) or grey (8 bits), plain or run-length coded, rows from the bottom
// unless the descriptor says otherwise, at most 4096 pixels a side. Needs
// only QtGui, so that the decoder can be fed bytes without a window.
#include <QByteArray>
#include <QImage>

// The picture in bytes as ARGB32; null for any other kind of TGA, a header
// claiming more than 4096 pixels a side, or a file cut short.
QImage rDecodeTga(const QByteArray& bytes);
