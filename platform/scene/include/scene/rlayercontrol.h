#pragma once
// rLayerControl: the library's register of display layers, by name. The
// register is class-wide and holds a counted reference to every layer in it,
// so a registered layer lives as long as the program: geometry sets refer to
// their layer without counting. An instance is the handle an owner keeps; its
// operations are the class-wide ones. GUI thread only.
class rLayer;

class rLayerControl {
public:
  // The layer of that name, made (visible, unlocked) and registered when
  // there is none; null for an empty name.
  static rLayer* NewLayer(const char* name);
  // Registers a layer made elsewhere (a derived kind). Answers false, and
  // registers nothing, for null, an empty name, or a name that another layer
  // already holds; adding a registered layer again answers true.
  static bool AddLayer(rLayer* layer);
  // The registered layer of that name (exact), or null.
  static rLayer* FindLayer(const char* name);

  // The layer new geometry goes on when it names none; null unsets it. A
  // layer given here is registered first (refused as by AddLayer: the
  // default stays and the answer is false).
  static bool SetDefault(rLayer* layer);
  static rLayer* GetDefault();

  static int GetLayerCount();
  // Registered layers in the order they came; null outside the range.
  static rLayer* GetLayer(int index);
};
