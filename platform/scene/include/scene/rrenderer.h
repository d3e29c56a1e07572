#pragma once
// Renderers that draw the display graph into pictures of their own, away
// from any window: the snapshot icon of a saved layout and the image export
// draw through the first registered renderer.
//
// Drawing into a target:
//   rOffscreenTarget* target = renderer->CreateOffscreenTarget(w, h);
//   rDsgTraverser* t = target->CreateTraverser();
//   ... set its camera, font, default material and background colour ...
//   graph->Render(t, start);
//   rBitmap* picture = target->GetBitmap();
//   delete t; delete target;
#include <vector>

#include "foundation/rstring.h"
#include "scene/rrendererpart.h"

class rBitmap;
class rDsgTraverser;

// A picture a renderer draws into.
class rOffscreenTarget {
public:
  virtual ~rOffscreenTarget();
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // A new traverser that draws into this target; the caller deletes it
  // before the target.
  virtual rDsgTraverser* CreateTraverser() = 0;
  // The picture drawn so far: a new bitmap of 3 bytes per pixel, rows top
  // down; null on failure. The caller owns it.
  virtual rBitmap* GetBitmap() = 0;
};

class rRenderer {
public:
  virtual ~rRenderer();
  // Null when it cannot be made (a size <= 0 or too large, no context).
  virtual rOffscreenTarget* CreateOffscreenTarget(int width, int height) = 0;
  // The renderer's own data for what it is given (a texture for a bitmap,
  // glyphs for a font); null for anything it makes nothing of (so here). The
  // caller owns the part.
  virtual rRendererPart* CreatePart(const rRendererSpec* source);
  // The renderer's name and version; empty here.
  virtual rString GetNameText() const;
  virtual rString GetVersionText() const;

  // The registered renderers in registration order (GUI thread only). The
  // table does not own them; a renderer unregisters itself before it dies.
  static const std::vector<rRenderer*>& renderers();
  // Registering a renderer twice keeps one entry; unregistering one that is
  // not registered does nothing.
  static void Register(rRenderer* r);
  static void Unregister(rRenderer* r);
  // The first registered renderer; null when none is.
  static rRenderer* First();
};
