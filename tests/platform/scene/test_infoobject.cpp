// The project information record and its Info block.
#include <gtest/gtest.h>

#include <string>

#include "foundation/rstream.h"
#include "scene/rinfoobject.h"

namespace {

// Reads an Info block the way the layout reader does: whole words (the
// separators are the white-space set) handed to ReadToken up to the "}".
bool ReadInfoBlock(rStream& s, rInfoObject& info) {
  rStringToken word(rStringToken::DefaultWhiteSpace);
  s >> word;
  if (word != "Info") return false;
  // This reads the opening brace, and the loop below hands it to ReadToken as its first word.
  // ReadToken has to take it without making a field of it, or the field counts in the tests would
  // be one too high.
  s >> word;
  while (s.GetError() == rStream::NoError && word != "}") {
    // ReadToken takes the value that belongs to the key off the stream itself, so the next word
    // read here is a key again or the closing brace.
    if (!info.ReadToken(s, word)) return false;
    s >> word;
  }
  // The loop also ends on a stream error, so only the closing brace counts as success.
  return word == "}";
}

std::string WriteInfoBlock(const rInfoObject& info) {
  rMemoryStream s;
  s << "Info\n{\n";
  info.WriteContent(s);
  s << "}\n";
  return s.GetText();
}

}  // namespace

TEST(InfoObject, RoundTripKeepsAwkwardValuesNamesAndHistory) {
  rInfoObject info;
  info.ModifyFieldValue(rInfoObject::ProjectName, "Cell \"4\" {east}");
  info.ModifyFieldValue("Description", "line one\nline two\r\n\ttabbed \\ backslash");
  info.ModifyFieldValue("Author", "");
  info.ModifyFieldValue("Odd Name", "value of a name with a blank");
  // This name must not be confused with the entries AddHistory makes: the block read back has to
  // hold exactly two of those.
  info.ModifyFieldValue("History", "a field that is called History");
  info.AddHistory("2024-01-02 10:00\tCreated\t\t");
  info.AddHistory("closing } brace \"quoted\"");
  EXPECT_TRUE(info.IsChanged());

  const std::string text = WriteInfoBlock(info);
  EXPECT_NE(text.find("ProjectName \"Cell \\\"4\\\" {east}\"\n"), std::string::npos) << text;

  rMemoryStream in(text + "Node \"rSimGroup\"\n");
  rInfoObject back;
  ASSERT_TRUE(ReadInfoBlock(in, back)) << in.GetErrorText().Str();
  ASSERT_EQ(back.GetFieldCount(), info.GetFieldCount());
  for (int i = 0; i < info.GetFieldCount(); ++i) {
    SCOPED_TRACE(info.GetField(i).name.Str());
    EXPECT_EQ(back.GetField(i).name, info.GetField(i).name);
    EXPECT_EQ(back.GetField(i).text, info.GetField(i).text);
  }
  ASSERT_EQ(back.GetHistoryCount(), 2);
  EXPECT_EQ(back.GetHistory(0), info.GetHistory(0));
  EXPECT_EQ(back.GetHistory(1), info.GetHistory(1));
  EXPECT_FALSE(back.IsChanged());  // reading is not a change
  // The reader goes on after the block.
  rStringToken word(rStringToken::DefaultWhiteSpace);
  in >> word;
  EXPECT_EQ(word, "Node");
}

TEST(InfoObject, ReadingAcceptsUnknownKeysBareValuesAndAMissingValue) {
  rMemoryStream in("Info\n{\nCompany \"ACME\" Revision 7\nEmpty\n}\nNode");
  rInfoObject info;
  info.ModifyFieldValue("Stale", "left from before");
  info.Clear();
  EXPECT_EQ(info.GetFieldCount(), 0);
  ASSERT_TRUE(ReadInfoBlock(in, info));
  EXPECT_EQ(info.GetFieldValue("Company"), "ACME");
  EXPECT_EQ(info.GetFieldValue("Revision"), "7");
  // Empty has no value before the closing brace. Were the brace taken as its value, the block
  // would have no end and ReadInfoBlock would fail.
  EXPECT_TRUE(info.HasField("Empty"));
  EXPECT_EQ(info.GetFieldValue("Empty"), "");
  EXPECT_EQ(info.GetFieldValue("Missing"), "");
  // Fields are kept in name order.
  EXPECT_EQ(info.GetField(0).name, "Company");
  // The block has Revision before Empty, so index 2 shows the order by name and not the order of
  // reading.
  EXPECT_EQ(info.GetField(2).name, "Revision");
  EXPECT_TRUE(info.DeleteField("Company"));
  EXPECT_FALSE(info.DeleteField("Company"));
}

TEST(InfoObject, UnterminatedValueFailsTheStream) {
  rMemoryStream in("Info\n{\nProjectName \"never closed\n");
  rInfoObject info;
  EXPECT_FALSE(ReadInfoBlock(in, info));
  // The stream itself must carry the error, not just the false result.
  EXPECT_NE(in.GetError(), rStream::NoError);
}
