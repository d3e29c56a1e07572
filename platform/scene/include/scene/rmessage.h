#pragma once
// Messages: what the libraries tell the user, thrown as errors or posted to a
// message context for the message panel.
//
// A message is a tree node. Its children are its inner messages (the more
// detailed cause); its parent is the context it was raised in (the title of
// an enclosing message level). A message level is a scope:
//
//   rMessageLevel level(rString("Reading stream: ") + uri, messages);
//   try { ... throw rMessage("Syntax error", level); ... }
//   catch (const rMessage& m) { throw level.Wrap(m); }
//
// Posting (AddMessage and friends) may happen on any thread; the context's
// message event fires on the poster's thread with the context and the posted
// message, whose parent chain holds the titles of the poster's open levels.
// The posted message lives for that Signal only: a listener that needs it
// later keeps CopyWithContext().
#include <memory>

#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "rt/rtcmdevent.h"
#include "rt/rtnode.h"

class rMessageContext;
class rMessageLevel;
class rMutex;

class rMessage : public rTNode<rMessage>, public rException {
public:
  enum Flag { Highlight = 1, Debug = 2, Error = 4, Warning = 8 };

  rMessage();
  // A message raised at a level depth (see rMessageLevel::GetDepth); by
  // default the depth of the calling thread's innermost open level.
  explicit rMessage(const rString& text, int level = CurrentLevel());
  // A message raised at that level.
  rMessage(const rString& text, const rMessageLevel& level);
  // A message with a second text (the cause, for example a stream's error).
  rMessage(const rString& text, const rString& detail, int flags);
  // A message that carries another one as its inner message.
  rMessage(const rString& text, const rMessage& inner, int flags = Highlight);
  // Copies the message and its inner messages, not its context.
  rMessage(const rMessage& o);
  rMessage& operator=(const rMessage& o);
  ~rMessage() override;

  const rString& GetText() const { return text_; }
  void SetText(const rString& text) { text_ = text; }
  const rString& GetDetail() const { return detail_; }
  void SetDetail(const rString& detail) { detail_ = detail; }
  // The first inner message, or null.
  const rMessage* GetInner() const { return firstChild; }
  // The enclosing context, or null for the outermost one.
  const rMessage* GetParent() const { return parent; }

  int GetFlags() const { return flags_; }
  void SetFlags(int flags) { flags_ = flags; }
  void AddFlags(int flags) { flags_ |= flags; }
  bool IsHighlight() const { return (flags_ & Highlight) != 0; }
  bool IsDebug() const { return (flags_ & Debug) != 0; }
  bool IsError() const { return (flags_ & Error) != 0; }
  bool IsWarning() const { return (flags_ & Warning) != 0; }

  // Depth of the message level the message sits at; 0 outside every level.
  int GetLevel() const { return level_; }
  void SetLevel(int level) { level_ = level; }

  // The text, ": " and the detail when there is one, then each inner
  // message's full text on a line of its own.
  rString GetError() const override;
  const char* GetType() const override { return "rMessage"; }

  // A heap copy of this message (with its inner messages) under copies of its
  // contexts; deleting the copy frees the copied contexts as well.
  rMessage* CopyWithContext() const;

  static int CurrentLevel();

private:
  friend class rMessageContext;
  void CopyFields(const rMessage& o);
  void CopyInner(const rMessage& o);

  rString detail_;
  int flags_ = Highlight;
  int level_ = 0;
  bool ownsContext_ = false;  // deleting this node deletes the root of its chain
};

// A scope that groups the messages raised and posted inside it under a
// title. Levels nest per thread and must end in reverse order of opening.
// A level opened on a message context posts its title there at once; levels
// opened with a title only, or on a stream, show up only as the context of
// the messages posted inside them.
class rMessageLevel {
public:
  explicit rMessageLevel(const rString& title);
  // The stream's message context, when it has one.
  rMessageLevel(const rString& title, rStream* stream);
  // Posts the title on context (nothing when context is null).
  rMessageLevel(const rString& title, rMessageContext* context);
  ~rMessageLevel();
  rMessageLevel(const rMessageLevel&) = delete;
  rMessageLevel& operator=(const rMessageLevel&) = delete;

  const rString& GetTitle() const { return title_; }
  // Messages posted on other contexts do not show this level.
  rMessageContext* GetContext() const { return context_; }
  // 1 for the outermost open level of the thread.
  int GetDepth() const { return depth_; }
  const rMessageLevel* GetOuter() const { return outer_; }

  // The message to throw on from this level: a message titled with this
  // level that carries m as its inner message. A message already wrapped here
  // or raised outside this level comes back unchanged.
  rMessage Wrap(const rMessage& m) const;

  // The innermost open level of the calling thread, or null.
  static const rMessageLevel* Current();

private:
  void Open();

  rString title_;
  rMessageContext* context_ = nullptr;
  const rMessageLevel* outer_ = nullptr;
  int depth_ = 0;
};

// Where messages go. Hung on a stream as its "Messages" context; the main
// context is where messages without a stream go. Posting is thread-safe.
class rMessageContext : public rStreamContext {
public:
  using MessageEvent = rTCmdEvent2<rMessageContext*, rMessage*>;

  explicit rMessageContext(const rString& name = rString());
  ~rMessageContext() override;
  rMessageContext(const rMessageContext&) = delete;
  rMessageContext& operator=(const rMessageContext&) = delete;

  const rString& GetName() const { return name_; }

  // The main context: the one made current last, else a built-in one.
  static rMessageContext* Get();
  // Makes this the main context until another one is made current or this
  // one is destroyed.
  void MakeCurrent();
  // The stream's "Messages" context, or null when it has none (or one of
  // another kind).
  static rMessageContext* GetFrom(const rStream* stream);
  void AttachTo(rStream* stream);

  // Plain messages are highlighted; notes are not; warnings, errors and debug
  // messages carry their flag (a posted message keeps its own flags and
  // gains the kind's flag, inner messages included).
  void AddMessage(const rString& text);
  void AddMessage(const rMessage& message);
  void AddNote(const rString& text);
  void AddWarning(const rString& text);
  void AddWarning(const rMessage& message);
  void AddError(const rString& text);
  void AddError(const rMessage& message);
  void AddDebug(const rString& text);
  void AddDebug(const rMessage& message);

  // Fires with (this context, the posted message) on the poster's thread,
  // serialised by the context's lock. Handlers must not wait for other
  // threads that may post.
  MessageEvent& GetMessageEvent() { return event_; }

private:
  void Post(const rMessage& message, int addFlags);

  rString name_;
  std::unique_ptr<rMutex> mutex_;  // declared before the event, which locks it until it dies
  MessageEvent event_;
};
