#pragma once
// Frames: named coordinate systems shown in the 3D view (robot bases, tool
// frames, targets), and the frame sets that draw them.
//
// Text forms:
//   token form  "name" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
//   XML form    <Frame NAME="name" FLAGS="1"><MATRIX>16 numbers</MATRIX></Frame>
// The matrix is the foundation's 16-number text (column-major N, O, A, P) and
// reads back to the same bits. The XML element name may be chosen by the
// caller.
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "foundation/rxmltree.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rfont.h"
#include "scene/rgeoset.h"

class rFrameSet;
class rMaterial;
class rStream;

class rFrame {
public:
  // Flag bits; the library only stores them.
  enum Flags : unsigned char { Visible = 1, Highlight = 2, Marked = 4 };

  // Visible, named name, at the identity.
  explicit rFrame(const rString& name = rString());
  // Built from its XML element; throws rStorableException for a null element,
  // a missing or malformed MATRIX child or a malformed FLAGS attribute.
  explicit rFrame(const rXMLTree::Element* element);
  // Copies name, matrix, flags, material and user data; the copy is in no set.
  rFrame(const rFrame& other);
  rFrame& operator=(const rFrame& other);
  // Leaves its set.
  ~rFrame();

  // Replaces the matrix only.
  rFrame& operator=(const rMatrix& m);

  const rString& GetName() const { return name_; }
  void SetName(const rString& name);

  const rMatrix& GetMatrix() const { return matrix_; }
  void SetMatrix(const rMatrix& m);

  // Not owned; points back to whatever the frame stands for.
  void* GetUserData() const { return userData_; }
  void SetUserData(void* d) { userData_ = d; }

  unsigned char GetFlags() const { return flags_; }
  void SetFlags(unsigned char f);
  // Both add the bits.
  void SetFlag(unsigned char f) { SetFlags(flags_ | f); }
  void SetFlagBit(unsigned char f) { SetFlags(flags_ | f); }
  // Clears the bits.
  void UnsetFlag(unsigned char f) { SetFlags(flags_ & static_cast<unsigned char>(~f)); }
  bool TestFlag(unsigned char f) const { return (flags_ & f) != 0; }

  // Counted; null draws with the set's look.
  rMaterial* GetMaterial() const { return material_.Get(); }
  void SetMaterial(rMaterial* m);

  // The set showing the frame, or null.
  rFrameSet* GetSet() const { return set_; }

  // Token form: the quoted name, a blank, the matrix.
  void Write(rStream& s) const;
  // Reads the token form. On failure the stream fails and the frame keeps
  // its name and matrix.
  bool Read(rStream& s);

  // A new element (the caller owns it) named elementName.
  rXMLTree::Element* Serialize(const char* elementName = "Frame") const;

private:
  friend class rFrameSet;
  void Changed();

  rString name_;
  rMatrix matrix_;
  void* userData_ = nullptr;
  unsigned char flags_ = Visible;
  rTSmartRefPtr<rMaterial> material_;
  rFrameSet* set_ = nullptr;
};

rStream& operator<<(rStream& s, const rFrame& f);
rStream& operator>>(rStream& s, rFrame& f);

// Shows frames. It does not own them: a frame belongs to whoever made it and
// leaves its set when it dies; a set that dies first lets its frames go.
class rFrameSet : public rGeoSet {
public:
  // Display flags (GetDisplayFlags).
  enum Display : unsigned char {
    ShowFrames = 1,
    ShowNames = 4,
    ConnectFrames = 8,
    ConstantScreenSize = 0x10,
    ClosePolyline = 0x20,
  };
  // Frame styles.
  enum Style { Points = 1, Axes = 2, ColouredAxes = 3, LetteredAxes = 4 };

  rFrameSet();
  // Copies the settings; the copy shows no frames (frames have one set).
  rFrameSet(const rFrameSet& other);
  ~rFrameSet() override;
  rFrameSet* Clone() const override { return new rFrameSet(*this); }

  // Appends the frame, taking it out of any other set. False for null or a
  // frame already here.
  bool AddFrame(rFrame* frame);
  bool RemoveFrame(rFrame* frame);
  void Clear();
  int Count() const { return static_cast<int>(frames_.size()); }
  rFrame* GetFrame(int i) const { return i >= 0 && i < Count() ? frames_[static_cast<std::size_t>(i)] : nullptr; }
  // The first frame with this name, or null.
  rFrame* FindFrame(const rString& name) const;
  const std::vector<rFrame*>& Frames() const { return frames_; }

  unsigned char GetDisplayFlags() const { return display_; }
  void SetDisplayFlags(unsigned char f) { display_ = f; }
  int GetStyle() const { return style_; }
  void SetStyle(int s) { style_ = s; }
  // Axis length in model units (with ConstantScreenSize a share of the
  // view's height at the set's distance).
  double GetSize() const { return size_; }
  void SetSize(double s) { size_ = s; }
  // The font of names and axis letters (counted); null: the renderer's
  // default 2D font.
  rFont* GetFont() const { return font_.Get(); }
  void SetFont(rFont* f) { font_ = f; }

  // Moves every frame: M := m · M.
  void Transform(const rMatrix& m) override;

protected:
  // The frame origins grown by the axis length (unless the size is on screen).
  void ComputeBBox(rBBox& box) const override;

private:
  std::vector<rFrame*> frames_;
  unsigned char display_ = ShowFrames;
  int style_ = ColouredAxes;
  double size_ = 100.0;
  rTSmartRefPtr<rFont> font_;
};
