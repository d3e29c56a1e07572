// Frames and frame sets: the token and XML forms (bit-exact matrices, a
// renamed element, bad elements), flags, and set membership either way round.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "foundation/rexception.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rxmltree.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"

namespace {

// A matrix whose numbers need every digit (and a negative zero) to come back.
rMatrix AwkwardMatrix() {
  // The rotation, thirds and tiny values need all their digits in text. The negative zero and the
  // smallest denormal are lost if a writer or reader rounds or drops the sign.
  rMatrix m;
  m.SetWPR(12.5, -33.3, 170.1);
  m.SetPosition(0.1, 1.0 / 3.0, -1e-300);
  m(3, 0) = -0.0;
  m(3, 2) = std::numeric_limits<double>::denorm_min();
  return m;
}

// Compares bytes because == treats -0.0 and 0.0 as equal and would miss a lost sign.
bool SameBits(const rMatrix& a, const rMatrix& b) { return std::memcmp(a.Data(), b.Data(), 16 * sizeof(double)) == 0; }

}  // namespace

TEST(Frame, TokenFormRoundTrips) {
  // The empty name, quotes, backslash, newline and non-ASCII bytes each test how the quoted name
  // is written and read back.
  const char* names[] = {"Tool", "", "with \"quote\"", "back\\slash", "two\nlines", "Zürich"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    rFrame frame(name);
    frame.SetMatrix(AwkwardMatrix());
    rMemoryStream out;
    // The 42 is a sentinel: a reader that stops short of the sixteenth number or runs past it
    // leaves a different value in after.
    out << frame << ' ' << 42;
    ASSERT_TRUE(out.Assert());

    rMemoryStream in(out.GetText());
    rFrame back;
    int after = 0;
    in >> back >> after;
    ASSERT_TRUE(in.Assert()) << in.GetErrorText().c_str();
    EXPECT_EQ(back.GetName(), name);
    EXPECT_TRUE(SameBits(back.GetMatrix(), frame.GetMatrix()));
    EXPECT_EQ(after, 42);  // the reader took exactly its own tokens
  }

  // The text itself: the quoted name, a blank, the 16 numbers.
  rFrame plain("Base");
  rMemoryStream out;
  out << plain;
  // A new frame starts with the identity matrix. Flags are not part of the token form, and no
  // blank follows the last number.
  EXPECT_EQ(out.GetText(), "\"Base\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
}

// Read is all or nothing: the name and the first numbers may parse well before the error shows,
// yet neither may reach the frame.
TEST(Frame, BadTokenTextFailsTheStreamAndKeepsTheFrame) {
  const char* texts[] = {
      "\"Short\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0",  // 15 numbers
      "\"Word\" 1 0 0 0 x 1 0 0 0 0 1 0 0 0 0 1",
      "\"Unterminated 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
      "",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    rFrame frame("Keep");
    // A matrix other than the identity, so that a partial overwrite or a reset would show.
    frame.SetMatrix(AwkwardMatrix());
    rMemoryStream in(text);
    EXPECT_FALSE(frame.Read(in));
    EXPECT_FALSE(in.Assert());
    EXPECT_EQ(frame.GetName(), "Keep");
    EXPECT_TRUE(SameBits(frame.GetMatrix(), AwkwardMatrix()));
  }
}

TEST(Frame, XmlFormRoundTripsUnderAnyElementName) {
  for (const char* element : {"Frame", "wxf2_Target"}) {
    SCOPED_TRACE(element);
    rFrame frame("P<1> & \"q\"");
    frame.SetMatrix(AwkwardMatrix());
    // Visible and Marked together give 5, the value expected in the attribute below.
    frame.SetFlags(rFrame::Visible | rFrame::Marked);

    std::unique_ptr<rXMLTree::Element> e(frame.Serialize(element));
    // Checked before release() below, which leaves e null.
    EXPECT_EQ(e->GetName(), element);
    // Through the text of a document and back.
    rXMLTree tree(e.release());
    rXMLTree parsed;
    ASSERT_TRUE(parsed.ReadText(tree.ToString())) << parsed.LastError().c_str();
    const rXMLTree::Element* root = parsed.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), element);
    ASSERT_NE(root->GetAttribute("FLAGS"), nullptr);
    EXPECT_STREQ(root->GetAttribute("FLAGS"), "5");

    rFrame back(root);
    EXPECT_EQ(back.GetName(), frame.GetName());
    EXPECT_EQ(back.GetFlags(), 5);
    EXPECT_TRUE(SameBits(back.GetMatrix(), frame.GetMatrix()));
  }
}

TEST(Frame, BadElementsThrow) {
  // The cast picks the constructor that takes an element; a bare nullptr could also mean a name.
  EXPECT_THROW(rFrame(static_cast<const rXMLTree::Element*>(nullptr)), rStorableException);

  struct Case {
    const char* name;
    const char* xml;
  };
  // Each text is well-formed XML, so parsing succeeds and the refusal must come from the frame's
  // constructor. 256 is one more than eight bits can hold.
  const Case cases[] = {
      {"no matrix", "<Frame NAME=\"a\" FLAGS=\"1\"/>"},
      {"short matrix", "<Frame NAME=\"a\"><MATRIX>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0</MATRIX></Frame>"},
      {"word in matrix", "<Frame NAME=\"a\"><MATRIX>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 one</MATRIX></Frame>"},
      {"bad flags", "<Frame NAME=\"a\" FLAGS=\"x\"><MATRIX>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</MATRIX></Frame>"},
      {"flags too large", "<Frame FLAGS=\"256\"><MATRIX>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</MATRIX></Frame>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rXMLTree tree;
    ASSERT_TRUE(tree.ReadText(c.xml));
    EXPECT_THROW(rFrame{tree.GetRoot()}, rStorableException);
  }

  // Name and flags may be left out: an unnamed visible frame.
  rXMLTree tree;
  ASSERT_TRUE(tree.ReadText("<F><MATRIX>1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1</MATRIX></F>"));
  rFrame minimal(tree.GetRoot());
  EXPECT_EQ(minimal.GetName(), "");
  EXPECT_EQ(minimal.GetFlags(), rFrame::Visible);
  // The position sits in the 13th to 15th numbers of the matrix.
  EXPECT_EQ(minimal.GetMatrix().GetP(), rVector(7, 8, 9));
}

TEST(Frame, FlagsMaterialAndCopies) {
  rFrame frame("BASE[0]");
  EXPECT_EQ(frame.GetFlags(), rFrame::Visible);
  frame.SetFlagBit(rFrame::Highlight);
  frame.SetFlag(rFrame::Marked);
  EXPECT_EQ(frame.GetFlags(), 7);
  // Clears several bits in one call: 7 without 5 leaves 2, which is Highlight.
  frame.UnsetFlag(rFrame::Visible | rFrame::Marked);
  EXPECT_EQ(frame.GetFlags(), rFrame::Highlight);

  rTSmartRefPtr<rMaterial> base(new rMaterial("#WEXBASE"));
  int owner = 0;
  frame.SetMaterial(base.Get());
  frame.SetUserData(&owner);
  rMatrix moved;
  moved.SetPosition(1, 2, 3);
  frame = moved;  // the matrix only
  EXPECT_EQ(frame.GetName(), "BASE[0]");
  EXPECT_EQ(frame.GetMatrix(), moved);

  rFrameSet set;
  // The frame joins a set first, so the null set of the copy below shows that membership is not
  // copied.
  set.AddFrame(&frame);
  rFrame copy(frame);
  EXPECT_EQ(copy.GetMaterial(), base.Get());
  EXPECT_EQ(copy.GetUserData(), &owner);
  EXPECT_EQ(copy.GetSet(), nullptr);
  // Three holders: base, frame and copy.
  EXPECT_EQ(base->GetRefCount(), 3);
}

TEST(FrameSet, MembershipEitherWayRound) {
  // On the heap because the container owns it and deletes it in Clear().
  auto* set = new rFrameSet;
  rGeoContainer container;
  container.AddSet(set);
  rFrame kept("kept");
  {
    rFrame world("World");
    EXPECT_TRUE(set->AddFrame(&world));
    EXPECT_FALSE(set->AddFrame(&world));
    EXPECT_TRUE(set->AddFrame(&kept));
    EXPECT_EQ(set->FindFrame("World"), &world);
    EXPECT_EQ(set->Count(), 2);
  }  // a frame that dies leaves its set
  EXPECT_EQ(set->Count(), 1);
  EXPECT_EQ(set->FindFrame("World"), nullptr);

  // A frame moves from one set to another.
  rFrameSet other;
  // No removal from the old set is needed: AddFrame takes the frame out of it, so a frame is in
  // one set at most.
  EXPECT_TRUE(other.AddFrame(&kept));
  EXPECT_EQ(set->Count(), 0);
  EXPECT_EQ(kept.GetSet(), &other);
  EXPECT_TRUE(set->AddFrame(&kept));

  // Moving a frame moves the container's box; the box reaches the axis length.
  set->SetSize(10);
  rMatrix at;
  at.SetPosition(100, 0, 0);
  // No SetChanged() call follows; the set must pass the change on to its container itself.
  kept.SetMatrix(at);
  rVector lo, hi;
  ASSERT_TRUE(container.GetBoundingBox(lo, hi));
  // The axis length 10 reaches out both ways from the origin at x = 100: 90 to 110 in x, -10 to 10
  // in y and z.
  EXPECT_EQ(lo, rVector(90, -10, -10));
  EXPECT_EQ(hi, rVector(110, 10, 10));

  container.Clear();  // deletes the set; the frame outlives it
  // From here set is a dangling pointer, so only the frame may be asked.
  EXPECT_EQ(kept.GetSet(), nullptr);
}
