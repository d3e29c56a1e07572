#pragma once
// The input and output stream of the libraries. A stream is either text or
// binary; text streams write numbers in the C locale (shortest form that reads
// back to the same double, or six significant digits on request), count lines
// for messages, and skip a first line "#!TYPE" on reading, remembering TYPE as
// the signature. Failures set the error state; the operators chain and do
// nothing once the stream failed. Deleting a stream closes it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtsorted.h"

class rUri;
class rVector;
class rMatrix;
class rSampleBuffer;

// Something a reader or writer hangs on a stream by name ("Messages",
// "rSaveContext", ...). The stream owns only those handed to it by Adopt.
class rStreamContext {
public:
  virtual ~rStreamContext() = default;
};

class rStream {
public:
  enum NumberFormat { Shortest = 0, General6 = 1 };
  enum ErrorCode { NoError = 0, OpenError = 1, ReadError = 2, WriteError = 3, FormatError = 4, EndOfStream = 5 };

  // Length bounds of what one read takes from a text, so that a hostile or
  // broken file (a device, a file without blanks) cannot make a reader hold
  // it whole. Over a bound the read stops and the stream fails with
  // FormatError and a text that names the place ("Word too long ... at
  // <uri>, line L, column C").
  // A bare word, a token that is not quoted, a number: 64 KiB.
  static constexpr std::size_t MaxWordLength = std::size_t(1) << 16;
  // A line, a cut read, the text of a comment: 1 MiB.
  static constexpr std::size_t MaxTextLength = std::size_t(1) << 20;
  // A quoted item, read or written (rString::Read and Write, the quoted
  // token): a name, a path, a description or a note. Its memory budget is
  // MaxItemBudget (8 MiB), or the limit of an archive entry or a named file
  // ("Moxel.MaxEntrySize", rArchiveModule::MaxEntrySize) where that is lower:
  // every window that shows such a text lays it out whole, and a name of
  // hundreds of megabytes takes gigabytes there. The writer refuses a longer
  // text (the stream fails, so a save stops before it writes anything), so
  // the reader takes every item the writer puts out.
  static constexpr std::size_t MaxItemBudget = std::size_t(8) << 20;
  static std::size_t MaxItemLength();

  rStream();
  virtual ~rStream();
  rStream(const rStream&) = delete;
  rStream& operator=(const rStream&) = delete;

  // Status
  int GetError() const { return error_; }
  bool Assert() const { return error_ == NoError && open_; }
  const rString& GetErrorText() const { return errorText_; }
  // Marks the stream failed; the first error is kept.
  void SetError(int code, const rString& text = rString());
  void ClearError() { error_ = NoError; errorText_ = rString(); }
  bool IsOpen() const { return open_; }
  virtual void Close();

  // Identity and position, for messages.
  void SetUriText(const rString& uri) { uri_ = uri; }
  const rString& GetUriText() const { return uri_; }
  rUri GetUri() const;  // defined with rUri
  int GetLine() const { return line_; }
  int GetColumn() const { return column_; }
  // "<uri>, line L, column C"
  rString GetLocation() const;
  rString GetDescription() const;
  void SetDescription(const rString& d) { description_ = d; }

  // Text or binary. Only text streams skip the signature line and count lines.
  void SetBinary(bool b) { binary_ = b; }
  bool IsBinary() const { return binary_; }
  // The type of a "#!TYPE" first line skipped on reading, or empty.
  const rString& GetSignature() const { return signature_; }
  void SetSignatureSkip(bool on) { skipSignature_ = on; }

  // Characters: -1 at the end of the stream. One character can be put back.
  // The common case, a character waiting in the read buffer, is inline: the
  // token readers take every character through here.
  int GetChar() {
    if (pushback_ != -2 || rpos_ >= rbuf_.size() || !signatureChecked_) return GetCharSlow();
    int c = (unsigned char)rbuf_[rpos_++];
    if (!binary_) {
      if (c == '\n') {
        ++line_;
        column_ = 1;
      } else {
        ++column_;
      }
    }
    return c;
  }
  // As GetChar followed by Unget: a line end seen puts the column at 1.
  int Peek() {
    if (pushback_ != -2 || rpos_ >= rbuf_.size() || !signatureChecked_) return PeekSlow();
    int c = (unsigned char)rbuf_[rpos_];
    if (c == '\n' && !binary_) column_ = 1;
    return c;
  }
  void Unget(int c) {
    if (c >= 0 && c != '\n' && pushback_ == -2 && rpos_ > 0 && (unsigned char)rbuf_[rpos_ - 1] == c) {
      --rpos_;
      if (!binary_ && column_ > 1) --column_;
      return;
    }
    UngetSlow(c);
  }
  // The characters waiting in the read buffer, for readers that scan a run
  // of them at once instead of one GetChar each; empty when none wait or a
  // character was put back (GetChar and Peek then go on and refill).
  std::string_view Buffered() const {
    if (pushback_ != -2 || !signatureChecked_ || rpos_ >= rbuf_.size()) return {};
    return std::string_view(rbuf_).substr(rpos_);
  }
  // Takes the first n characters of Buffered() as n GetChar calls would,
  // counting lines and columns.
  void Consume(std::size_t n);
  bool AtEnd();
  // One line without its line end ("\n" or "\r\n"); false at the end of the
  // stream, and false with the stream failed when the line is longer than
  // MaxTextLength.
  bool ReadLine(rString& line);
  // Raw bytes: answers the count actually read.
  std::size_t ReadBytes(void* buf, std::size_t n);
  // Reads everything that is left.
  rString ReadAll();
  void SkipBlanks(const char* blanks = " \t\r\n");

  void PutChar(char c) { WriteBytes(&c, 1); }
  void WriteBytes(const void* data, std::size_t n);
  void WriteText(const char* s);
  virtual void Flush();

  // Number text
  void SetNumberFormat(NumberFormat f) { numberFormat_ = f; }
  NumberFormat GetNumberFormat() const { return numberFormat_; }
  void WriteDouble(double d);
  bool ReadDouble(double& d);
  bool ReadInt(long long& v);
  // Reads the next word: up to a blank or a NUL byte, which stays in the
  // stream. False when no word follows, and false with the stream failed when
  // the word is longer than MaxWordLength.
  bool ReadWord(rString& w);
  // Fails the stream (FormatError) with "<what> too long (more than <bound>
  // bytes) at <uri>, line L, column C", the place where the item began.
  void FailTooLong(const char* what, std::size_t bound, int line, int column);

  // Named contexts (not owned, unless adopted).
  void SetContext(const char* name, rStreamContext* ctx);
  rStreamContext* GetContext(const char* name) const;
  // Keeps ctx alive as long as the stream: it is deleted with the stream.
  void Adopt(rStreamContext* ctx) { adopted_.emplace_back(ctx); }

  // The number of nested blocks being read from this stream; kept by
  // rNestingGuard (foundation/rtokenblock.h), which bounds it.
  int GetNestingDepth() const { return nesting_; }

protected:
  // The byte source and sink of a concrete stream.
  virtual std::size_t DoRead(void* buf, std::size_t n) = 0;
  virtual std::size_t DoWrite(const void* data, std::size_t n) = 0;
  virtual void DoFlush() {}
  virtual void DoClose() {}
  void SetOpen(bool o) { open_ = o; }

private:
  friend class rSampleBuffer;  // takes over the state of the stream it wraps
  friend class rNestingGuard;  // counts the nesting

  bool Fill();
  void CheckSignature();
  int GetCharSlow();
  int PeekSlow();
  void UngetSlow(int c);
  void Advance(int c);

  int error_ = NoError;
  rString errorText_;
  bool open_ = true;
  bool binary_ = false;
  bool skipSignature_ = true;
  bool signatureChecked_ = false;
  NumberFormat numberFormat_ = Shortest;
  rString uri_;
  rString description_;
  rString signature_;
  int line_ = 1;
  int column_ = 1;
  int pushback_ = -2;  // -2: none
  std::string rbuf_;
  std::size_t rpos_ = 0;
  bool eof_ = false;
  std::string wbuf_;
  rTMap<rStreamContext*, rString> contexts_;
  int nesting_ = 0;
  std::vector<std::unique_ptr<rStreamContext>> adopted_;
};

// A stream over text in memory: reads what it was given, then what was written.
class rMemoryStream : public rStream {
public:
  rMemoryStream() = default;
  explicit rMemoryStream(std::string text) : data_(std::move(text)) {}
  const std::string& GetText() { Flush(); return data_; }
  void SetText(std::string text) { data_ = std::move(text); pos_ = 0; }

protected:
  std::size_t DoRead(void* buf, std::size_t n) override;
  std::size_t DoWrite(const void* data, std::size_t n) override;

private:
  std::string data_;
  std::size_t pos_ = 0;
};

// A stream over a local file.
class rFileStream : public rStream {
public:
  // mode: the rUri::Open bits (1 binary, 2 write, 4 create, 8 truncate).
  rFileStream(const char* path, int mode);
  ~rFileStream() override;

protected:
  std::size_t DoRead(void* buf, std::size_t n) override;
  std::size_t DoWrite(const void* data, std::size_t n) override;
  void DoFlush() override;
  void DoClose() override;

private:
  std::FILE* file_ = nullptr;
};

// Chained operators; reading failures set the stream's error.
rStream& operator<<(rStream& s, int v);
rStream& operator<<(rStream& s, unsigned v);
rStream& operator<<(rStream& s, long v);
rStream& operator<<(rStream& s, unsigned long v);
rStream& operator<<(rStream& s, long long v);
rStream& operator<<(rStream& s, unsigned long long v);
rStream& operator<<(rStream& s, double v);
rStream& operator<<(rStream& s, bool v);
rStream& operator<<(rStream& s, char c);
rStream& operator<<(rStream& s, const char* v);
// The quoted item of rString::Write, which operator>> reads back unchanged
// (an empty text and one with blanks included). Raw text goes out through
// operator<<(rStream&, const char*).
rStream& operator<<(rStream& s, const rString& v);

rStream& operator>>(rStream& s, int& v);
rStream& operator>>(rStream& s, unsigned& v);
rStream& operator>>(rStream& s, long& v);
rStream& operator>>(rStream& s, long long& v);
rStream& operator>>(rStream& s, double& v);
rStream& operator>>(rStream& s, float& v);
rStream& operator>>(rStream& s, bool& v);  // a number (non-zero is true), or true/false
rStream& operator>>(rStream& s, unsigned long& v);
rStream& operator>>(rStream& s, unsigned long long& v);
// A quoted item (as rString::Write puts it out) or else one blank-delimited
// word; at the end of the stream it fails with "Unexpected end of stream".
rStream& operator>>(rStream& s, rString& v);

// The next token under the token's sets (see rStringToken). At the end of the
// stream the token is empty and the stream fails with EndOfStream and no text;
// an unterminated quoted item fails it with "Unterminated string".
rStream& operator>>(rStream& s, rStringToken& token);

// The first line of a typed text file: "#!TYPE". Writing puts the line out;
// reading checks that the stream carries this type (text streams have already
// skipped the line and recorded it, see GetSignature) and fails it otherwise.
class rStreamSignature {
public:
  explicit rStreamSignature(const char* type) : type_(type) {}
  explicit rStreamSignature(const rString& type) : type_(type) {}
  const rString& GetType() const { return type_; }

private:
  rString type_;
};
rStream& operator<<(rStream& s, const rStreamSignature& sig);
rStream& operator>>(rStream& s, const rStreamSignature& sig);

// Number text shared by streams and storables.
rString rDoubleToText(double d, rStream::NumberFormat f = rStream::Shortest);
bool rTextToDouble(std::string_view text, double& d);
