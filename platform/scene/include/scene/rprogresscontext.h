#pragma once
// Progress of long operations. An operation opens an Instance on the current
// progress context, sets its range (Reset) and advances it; the context's
// event carries (fraction, text) to the display:
//   fraction < 0   the operation started (or its range is unknown); text is its title
//   0 .. 1         the share done
//   > 1            the operation finished (sent when the outermost instance closes)
// Jobs may advance an instance: the event fires on the advancing thread,
// serialised by the context's lock, so GUI listeners queue what they show.
#include <memory>

#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"

class rMutex;

class rProgressContext : public rStreamContext {
public:
  using ProgressEvent = rTCmdEvent2<double, const rString&>;

  rProgressContext();
  ~rProgressContext() override;
  rProgressContext(const rProgressContext&) = delete;
  rProgressContext& operator=(const rProgressContext&) = delete;

  // The context made current last, else a built-in one that is never destroyed.
  static rProgressContext* Get();
  void MakeCurrent();
  // The stream's "Progress" context, or null.
  static rProgressContext* GetFrom(const rStream* stream);
  void AttachTo(rStream* stream);

  ProgressEvent& GetProgressEvent() { return event_; }
  // Signals the event and remembers the report.
  void Report(double fraction, const rString& text);
  // The last report (fraction 0 and empty text before the first one).
  double GetLastFraction() const;
  rString GetLastText() const;
  // Open instances.
  int GetDepth() const;

  // Signals the current context's last report again on the calling thread,
  // so that a caller that handed work to a job shows where the job stands.
  // The argument is reserved (callers pass 0).
  static void HandleProgress(int flag);

  // One operation. Opening the outermost instance reports (-1, text);
  // closing it reports (2, text). The two flags are kept for the callers
  // that pass them (false, false) and change nothing.
  class Instance {
  public:
    explicit Instance(const rString& text, bool flag1 = false, bool flag2 = false);
    Instance(rProgressContext* context, const rString& text, bool flag1 = false, bool flag2 = false);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // A range of count steps from 0, with a new text (an empty text keeps
    // the old one); reports 0, or -1 when count is not positive.
    void Reset(int count, const rString& text = rString());
    // n steps further (capped at the range); reports the share done.
    void Advance(int n = 1);
    // Reports a fraction directly.
    void Set(double fraction);
    void AttachTo(rStream* stream) { context_->AttachTo(stream); }

    rProgressContext* GetContext() const { return context_; }
    int GetCount() const { return count_; }
    int GetPosition() const { return position_; }
    const rString& GetText() const { return text_; }

  private:
    rProgressContext* context_;
    rString text_;
    int count_ = 0;
    int position_ = 0;
  };

private:
  std::unique_ptr<rMutex> mutex_;  // before the event, which locks it until it dies
  ProgressEvent event_;
  double lastFraction_ = 0.0;
  rString lastText_;
  int depth_ = 0;
};
