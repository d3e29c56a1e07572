#pragma once
// The pictures of the feature tree and of the create window's geometry tool
// bars: one drawn 16 x 16 glyph per index (a block, a sphere, a slice, ...),
// its selected look on a warm tile, and a greyed copy for disabled buttons.
#include <QImage>

// The picture of index (0 .. 35), on its selected tile when selected.
QImage rFeatureTreePicture(int index, bool selected);
// The picture greyed and half transparent.
QImage rFeatureTreeGreyPicture(const QImage& image);
