#pragma once
// rBitmap: a picture in memory, as textures and captured frames carry it:
// width x height pixels of 1 (grey), 3 (RGB) or 4 (RGBA) bytes each, rows
// from the top down with no padding between them.
//
// Every bitmap has a serial number, new at construction and at every
// change of its pixels: a renderer keeps its texture objects by serial, so
// a picture that changed or a new one at the address of a dead one is never
// drawn from a stale texture.
#include <cstdint>
#include <vector>

#include "foundation/rstring.h"
#include "scene/rrendererpart.h"

class rBitmap : public rRendererSpec {
public:
  rBitmap() : serial_(NextSerial()) {}
  // A bitmap of that size, all bytes 0; a component count other than 1, 3
  // or 4 is taken as 4, and a negative size as 0.
  rBitmap(int width, int height, int components);

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetComponents() const { return components_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }
  int GetRowSize() const { return width_ * components_; }

  // Row y (0 at the top) for writing; call Changed() when done.
  unsigned char* GetRow(int y) { return data_.data() + std::size_t(y) * std::size_t(GetRowSize()); }
  const unsigned char* GetRow(int y) const { return data_.data() + std::size_t(y) * std::size_t(GetRowSize()); }
  const unsigned char* GetData() const { return data_.data(); }
  // Resamples the picture to width x height pixels (bilinear, pixel centres
  // mapped onto pixel centres; the component count stays). A size <= 0, or
  // an empty picture, gives an empty bitmap. The pixels change: a new serial.
  void Scale(int width, int height);

  // The pixels changed: a new serial.
  void Changed() { serial_ = NextSerial(); }
  std::uint64_t GetSerial() const { return serial_; }

  // Where the picture came from (empty when it was made in memory).
  const rString& GetSourceUri() const { return source_; }
  void SetSourceUri(const rString& uri) { source_ = uri; }

private:
  static std::uint64_t NextSerial();

  int width_ = 0;
  int height_ = 0;
  int components_ = 4;
  std::vector<unsigned char> data_;
  std::uint64_t serial_ = 0;
  rString source_;
};
