// Messages, message levels and message contexts: thrown and wrapped messages,
// what a listener of a context sees, posting from several threads, and the
// debug channel for failed internal checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "scene/rmessage.h"

namespace {

// "outer>inner>text" from the outermost context down to the message.
std::string chainOf(const rMessage* m) {
  std::string s;
  // The walk goes from the message up through its parents and puts each text in front, so "inner"
  // under "outer" becomes first "inner" and then "outer>inner".
  for (const rMessage* p = m; p; p = p->GetParent()) s = std::string(p->GetText().c_str()) + (s.empty() ? "" : ">") + s;
  return s;
}

// Notes each posted message with its context chain and flags, and keeps a
// copy to look at after the Signal.
struct Listener {
  rMessageContext* context = nullptr;
  std::vector<std::string> seen;
  std::vector<int> flags;
  std::vector<std::unique_ptr<rMessage>> kept;

  // m is the innermost message of the chain, so the flags noted here are its own and not those of
  // the contexts around it.
  void On(rMessageContext* from, rMessage* m) {
    EXPECT_EQ(from, context);
    seen.push_back(chainOf(m));
    flags.push_back(m->GetFlags());
    kept.emplace_back(m->CopyWithContext());
  }
};

// Members are destroyed in reverse order of declaration, so client goes first, while the listener
// and the context it connects still exist.
struct MessagePosting : ::testing::Test {
  rMessageContext context{"Test"};
  Listener listener;
  rEventClient client;
  void SetUp() override {
    listener.context = &context;
    Connect(context.GetMessageEvent(), &listener, &Listener::On, &client);
  }
};

TEST(Message, TextsInnerMessagesAndCopies) {
  rMessage streamFail("Streaming error", "unexpected end", rMessage::Highlight | rMessage::Error);
  EXPECT_EQ(streamFail.GetError(), "Streaming error: unexpected end");
  EXPECT_TRUE(streamFail.IsError());
  EXPECT_FALSE(streamFail.IsWarning());

  rMessage wrapped("Failed to load node", streamFail);
  ASSERT_NE(wrapped.GetInner(), nullptr);
  EXPECT_EQ(wrapped.GetInner()->GetParent(), &wrapped);
  EXPECT_EQ(wrapped.GetError(), "Failed to load node\nStreaming error: unexpected end");

  // Copies are deep: changing the copy leaves the original alone.
  rMessage copy(wrapped);
  // GetInner gives const access only; the cast is there to change the copy in place and show that
  // the original shares nothing with it.
  const_cast<rMessage*>(copy.GetInner())->SetText("changed");
  EXPECT_EQ(wrapped.GetInner()->GetText(), "Streaming error");
  EXPECT_EQ(copy.GetInner()->GetParent(), &copy);

  // Assigning a message its own inner message.
  copy = *copy.GetInner();
  // The source of the assignment belonged to its target, so its text and detail have to survive
  // the removal of the old inner messages.
  EXPECT_EQ(copy.GetError(), "changed: unexpected end");
  EXPECT_EQ(copy.GetInner(), nullptr);
}

// A reader that failed deep inside a hostile file may raise a very long chain
// of inner messages: copying, posting, reading the text of and destroying it
// must not recurse per level.
TEST(Message, DeepChainsAreCopiedPostedAndDestroyedWithoutRecursion) {
  // One stack frame per level would be likely to overflow the stack at this depth, so a recursive
  // copy or destructor shows up as a crash.
  constexpr int kDepth = 200000;
  auto* top = new rMessage("level 0");
  rMessage* m = top;
  for (int i = 1; i < kDepth; ++i) {
    auto* inner = new rMessage(rString(std::to_string(i)));
    // Each message belongs to its parent from here on; the delete of top at the end frees the
    // whole chain.
    m->AddChild(inner);
    m = inner;
  }
  m->SetDetail("the cause");
  m->AddChild(new rMessage("sibling"));  // the last level has two inner messages
  // AddChild puts the newest child in front: "first" is added last, and GetInner finds it before
  // "sibling".
  m->AddChild(new rMessage("first"));

  rMessage copy(*top);
  const rMessage* c = &copy;
  int depth = 1;
  while (c->GetInner()) {
    c = c->GetInner();
    ++depth;
  }
  // The chain is the 200000 levels, numbered 0 to 199999, plus "first" below the last of them.
  EXPECT_EQ(depth, kDepth + 1);
  EXPECT_EQ(c->GetText(), "first");
  EXPECT_EQ(c->GetParent()->GetDetail(), "the cause");
  EXPECT_EQ(c->next->GetText(), "sibling") << "inner messages keep their order";

  const std::string text = copy.GetError().Str();
  const std::string tail = "\n199999: the cause\nfirst\nsibling";
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // Twelve characters are "level 0" and its line break, 8, and the lines "1" and "2" with theirs,
  // 4.
  EXPECT_EQ(text.substr(0, 12), "level 0\n1\n2\n");

  rMessageContext context("deep");
  int posted = 0;
  struct Counter {
    int* n;
    void On(rMessageContext*, rMessage* p) {
      for (const rMessage* i = p; i; i = i->GetParent()) ++*n;  // the innermost is posted
    }
  } counter{&posted};
  rEventClient client;
  Connect(context.GetMessageEvent(), &counter, &Counter::On, &client);
  context.AddError(copy);
  EXPECT_EQ(posted, kDepth + 1);
  delete top;
}

TEST(Message, IsThrownByValueAndCaughtAsAnException) {
  try {
    throw rMessage("Syntax error");
  } catch (const rException& e) {
    EXPECT_EQ(e.GetError(), "Syntax error");
    // Catching by reference to the base class keeps the thrown object whole, so the type is still
    // that of the message.
    EXPECT_STREQ(e.GetType(), "rMessage");
    return;
  }
  ADD_FAILURE() << "not caught";
}

TEST_F(MessagePosting, NestedLoadersWrapEachAtItsOwnLevel) {
  rMemoryStream stream("");
  // The attached stream leads to the context, which is how the level opened on the stream below
  // finds it.
  context.AttachTo(&stream);
  try {
    rMessageLevel file("Reading layout from file: cell.lay", &context);  // posted at once
    EXPECT_EQ(file.GetDepth(), 1);
    try {
      rMessageLevel node("Reading node", &stream);
      EXPECT_EQ(node.GetDepth(), 2);
      EXPECT_EQ(node.GetContext(), &context);
      try {
        throw rMessage("Syntax error", node);
      } catch (const rMessage& m) {
        // The wrapping has to happen inside the scope of node, since the level is closed once the
        // exception leaves that block.
        throw node.Wrap(m);
      }
    } catch (const rMessage& m) {
      // Wrapping twice at one level changes nothing.
      throw file.Wrap(file.Wrap(m));
    }
  } catch (const rMessage& m) {
    // Both wraps are done, so the message stands outside the two levels, and AddError can post it
    // with no level open to add the headings a second time.
    EXPECT_EQ(m.GetLevel(), 0);
    EXPECT_EQ(m.GetError(), "Reading layout from file: cell.lay\nReading node\nSyntax error");
    context.AddError(m);
  }
  // Unwinding has closed both levels.
  EXPECT_EQ(rMessageLevel::Current(), nullptr);

  // Two posts only: the file level on opening and the final error. The node level, opened on the
  // stream, posts nothing itself and appears only as a context of the error.
  ASSERT_EQ(listener.seen.size(), 2u);
  EXPECT_EQ(listener.seen[0], "Reading layout from file: cell.lay");
  EXPECT_EQ(listener.seen[1], "Reading layout from file: cell.lay>Reading node>Syntax error");
  EXPECT_EQ(listener.flags[1], rMessage::Highlight | rMessage::Error);

  // The kept copies outlive the Signal with their contexts.
  EXPECT_EQ(chainOf(listener.kept[1].get()), listener.seen[1]);
  EXPECT_TRUE(listener.kept[1]->GetParent()->IsError());
}

TEST_F(MessagePosting, PostedMessagesShowTheLevelsOpenOnTheirContext) {
  rMessageContext other("Other");
  {
    rMessageLevel plain("Reading Component template from file: t");  // any context
    rMessageLevel elsewhere("Other work", &other);                     // another context
    rMessageLevel mine("Processing component(s)", &context);
    context.AddMessage("Unknown token encountered: Foo");
    context.AddMessage(rMessage("Error opening stream", "no such file", rMessage::Highlight));
  }
  context.AddMessage("after");

  // The first entry is the post made by opening mine. plain names no context, so it shows as a
  // heading without a post of its own; elsewhere belongs to other and is left out. "after" comes
  // when the levels are closed and has no heading.
  EXPECT_EQ(listener.seen,
            (std::vector<std::string>{
                "Reading Component template from file: t>Processing component(s)",
                "Reading Component template from file: t>Processing component(s)>Unknown token encountered: Foo",
                // A detail is shown as an inner line.
                "Reading Component template from file: t>Processing component(s)>Error opening stream>no such file",
                "after"}));
}

TEST_F(MessagePosting, EachKindOfPostCarriesItsFlags) {
  const struct {
    // The member pointer type picks the overload that takes a string; AddWarning and others also
    // accept an rMessage.
    void (rMessageContext::*post)(const rString&);
    int flags;
  } cases[] = {
      {&rMessageContext::AddMessage, rMessage::Highlight},
      {&rMessageContext::AddNote, 0},
      {&rMessageContext::AddWarning, rMessage::Highlight | rMessage::Warning},
      {&rMessageContext::AddError, rMessage::Highlight | rMessage::Error},
      {&rMessageContext::AddDebug, rMessage::Debug},
  };
  for (const auto& c : cases) (context.*c.post)("text");
  ASSERT_EQ(listener.flags.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(listener.flags[i], cases[i].flags) << i;

  // A posted message keeps its own flags and its inner messages get the kind.
  listener.flags.clear();
  context.AddWarning(rMessage("outer", rMessage("inner"), 0));
  EXPECT_EQ(listener.seen.back(), "outer>inner");
  // The listener was handed "inner", so these are its flags. Its parent "outer" was made with
  // flags 0 and gets the Warning bit but no Highlight.
  EXPECT_EQ(listener.flags.back(), rMessage::Highlight | rMessage::Warning);
  EXPECT_EQ(listener.kept.back()->GetParent()->GetFlags(), rMessage::Warning);
}

TEST(MessageContext, StreamsAndTheMainContext) {
  rMemoryStream stream("");
  EXPECT_EQ(rMessageContext::GetFrom(&stream), nullptr);
  EXPECT_EQ(rMessageContext::GetFrom(nullptr), nullptr);
  rStreamContext foreign;
  stream.SetContext("Messages", &foreign);
  // A context of another class under the same key must be recognised by its type and answered with
  // null, not cast.
  EXPECT_EQ(rMessageContext::GetFrom(&stream), nullptr);

  rMessageContext* builtIn = rMessageContext::Get();
  ASSERT_NE(builtIn, nullptr);
  {
    rMessageContext panel("Main Context");
    panel.AttachTo(&stream);
    EXPECT_EQ(rMessageContext::GetFrom(&stream), &panel);
    panel.MakeCurrent();
    EXPECT_EQ(rMessageContext::Get(), &panel);
    // stream outlives panel, so the entry is cleared before it would point at a destroyed context.
    stream.SetContext("Messages", nullptr);
  }
  // The end of panel, which was current, brings the built-in context back.
  EXPECT_EQ(rMessageContext::Get(), builtIn);
}

TEST(MessageContext, AnyThreadMayPostEachUnderItsOwnLevels) {
  rMessageContext context;
  struct Collector {
    int count = 0;
    int wrongContext = 0;
    void On(rMessageContext*, rMessage* m) {
      // Delivery is serialised by the context: a plain counter is enough.
      ++count;
      // The texts have the form "2-17", so the first character names the thread. This works for
      // thread numbers of one digit, here 0 to 3.
      rString expected = Format("thread %s", m->GetText().Substring(0, 1).c_str());
      if (!m->GetParent() || m->GetParent()->GetText() != expected) ++wrongContext;
    }
  } collector;
  rEventClient client;
  Connect(context.GetMessageEvent(), &collector, &Collector::On, &client);

  const int threads = 4, perThread = 50;
  std::vector<std::thread> workers;
  // t is captured by value because the loop changes it while the threads run; perThread is a
  // constant and needs no capture.
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&context, t] {
      // A level without a context posts nothing on opening, so the count stays at 4 * 50 = 200.
      // Were the open levels shared between threads, messages would turn up under the heading of
      // another thread.
      rMessageLevel level(Format("thread %d", t));
      for (int i = 0; i < perThread; ++i) context.AddMessage(Format("%d-%d", t, i));
    });
  // The counters may be read only after the joins, when no thread can post any more.
  for (auto& w : workers) w.join();
  EXPECT_EQ(collector.count, threads * perThread);
  EXPECT_EQ(collector.wrongContext, 0);
}

TEST(MessageContext, FailedChecksReachTheDebugChannel) {
  rMessageContext panel("Main Context");
  // rASSERT is given no context, so its message goes to the current one, which has to be panel
  // here.
  panel.MakeCurrent();
  Listener listener;
  listener.context = &panel;
  rEventClient client;
  Connect(panel.GetMessageEvent(), &listener, &Listener::On, &client);

  // A failed check does both: it posts one debug message and then throws.
  EXPECT_THROW(rASSERT(1 + 1 == 3), rAssertFailure);
  ASSERT_EQ(listener.seen.size(), 1u);
  EXPECT_EQ(listener.flags[0], rMessage::Debug);
  EXPECT_NE(listener.seen[0].find("1 + 1 == 3"), std::string::npos);
  // The message names the source file of the check, so renaming this file means changing the text
  // here.
  EXPECT_NE(listener.seen[0].find("test_messages.cpp"), std::string::npos);
}

}  // namespace
