#pragma once
// The pictures of the parameter bar (TFormDynaBar), drawn in code: the
// strips' own, the command buttons', and the letters of the reset buttons.
// GUI thread.
#include "commandwidgets/rcommandtoolbutton.h"

struct rDynaBarPictures {
  // The bar's pictures by index: the strips' own (0..8), the command buttons
  // (9..15), the U and V resets (16, 17) and the letters of the axis resets:
  // 18 C, 19 B, 20 A (rotation under "ZEMO"), 21 X, 22 Y, 23 Z.
  enum Image {
    Rotate = 0, Move, PlugPlay, Light, VectorLength, DoubleValue, BoolValue, Osnap,
    Texture, OrientSnap, PositionSnap, Vector, PnP, Reparent, ResourceSnap, Abstract,
    U, V, C, B, A, X, Y, Z, Count
  };
  // The pictures by index, made once.
  static const rImageList& Images();
};
