#pragma once
// A GIF whose header says 1 x 1 and whose one frame is width x height, all of
// it coded as one colour (each code a run one longer than the last): a few
// kilobytes that decode to gigabytes. Shared by the web page tests and the
// benchmark of hostile pages.
#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <map>

namespace zsapptest {

inline QByteArray GifBomb(int width, int height) {
  QByteArray out("GIF89a");
  auto word = [&out](int v) {
    out += char(v & 255);
    out += char((v >> 8) & 255);
  };
  word(1);
  word(1);
  out += char(0x80);
  out += char(0);
  out += char(0);
  out += QByteArray("\0\0\0\xff\xff\xff", 6);
  out += ',';
  word(0);
  word(0);
  word(width);
  word(height);
  out += char(0);
  out += char(2);
  QByteArray data;
  quint64 bits = 0;
  int count = 0, size = 3, next = 6, limit = 8;
  auto put = [&](int code) {
    bits |= quint64(code) << count;
    count += size;
    while (count >= 8) {
      data += char(bits & 255);
      bits >>= 8;
      count -= 8;
    }
  };
  put(4);
  std::map<qint64, int> run{{1, 0}};
  qint64 longest = 1, left = qint64(width) * height;
  while (left > 0) {
    const qint64 n = std::min(longest, left);
    put(run[n]);
    left -= n;
    if (left > 0 && n == longest && next < 4096) {
      run[n + 1] = next++;
      longest = n + 1;
      if (next >= limit && size < 12) limit = 1 << ++size;
    }
  }
  put(5);
  if (count) data += char(bits & 255);
  for (qsizetype i = 0; i < data.size(); i += 255) {
    const QByteArray block = data.mid(i, 255);
    out += char(block.size());
    out += block;
  }
  out += QByteArray("\0;", 2);
  return out;
}

}  // namespace zsapptest
