#pragma once
// Pictures in the TGA format, as skins carry them: true colour (24 or 32
// bits) or grey (8 bits), plain or run-length coded, rows from the bottom
// unless the descriptor says otherwise, at most MaxTgaSide pixels a side.
// The pixels are decoded by stb_image (its TGA reader alone is compiled in);
// the header is checked here first, so that a damaged or hostile file never
// makes the reader allocate for a picture its bytes cannot hold. Needs only
// QtGui, so that the decoder can be fed bytes without a window.
#include <QByteArray>
#include <QImage>

// Pictures of skins are small; a header claiming more is damaged.
constexpr int MaxTgaSide = 4096;

// The picture in bytes as ARGB32; null for any other kind of TGA (colour
// maps, 15 or 16 bits), a header claiming more than MaxTgaSide pixels a
// side, or a file cut short.
QImage rDecodeTga(const QByteArray& bytes);
