/*
 * Gives node-class attributes their default behaviour and the framing of their text block. Read
 * walks the braced block and hands each key to the virtual ReadToken, where an override takes its
 * own keys and passes the rest down to the base. Write puts the type name and the braces round
 * whatever WriteContent puts out.
 */
#include "simulation/resource/rsimattribute.h"

#include <typeinfo>

#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "scene/rtypename.h"
#include "simulation/resource/rsimtokens.h"

rSimAttribute::~rSimAttribute() = default;

const char* rSimAttribute::GetTypeName() const { return rRuntimeClassName(typeid(*this)); }

void rSimAttribute::Apply(rSimNode*) {}

rSimAttribute* rSimAttribute::Clone() const { return nullptr; }

// The type name must already be consumed. A missing opening brace gives false without an
// exception, while a rejected key throws.
bool rSimAttribute::Read(rStream* s) {
  rTokenBlock block(s);
  rStringToken word(rStringToken::DefaultWhiteSpace);
  if (!block.Open(word)) return false;
  while (block.Next(word)) {
    rString key(word.Str());
    if (!ReadToken(s, key)) {
      rString text(rxlt("Error while parsering token '%1'", key.c_str()));
      if (s->GetError() == rStream::NoError)
        text += rString(rxlt("At stream position ")) + Format("%d", s->GetLine());
      else
        text += rString(rxlt("Due streaming error ")) + s->GetErrorText();
      throw rMessage(text);
    }
  }
  return s->GetError() == rStream::NoError;
}

bool rSimAttribute::Write(rStream* s) {
  *s << "SimAttribute ";
  rString(GetTypeName()).Write(*s);
  *s << "\n{\n";
  if (!WriteContent(s)) return false;
  *s << "}\n";
  return s->GetError() == rStream::NoError;
}

// An unknown key is reported and its section skipped, which still counts as success, so Read goes
// on to the next key unless the stream itself failed.
bool rSimAttribute::ReadToken(rStream* s, rString& key) {
  if (!rSimTokens::SkipComment(s, key)) {
    // An attribute names the key inside its own message text.
    rSimTokens::MessagesOf(s)->AddMessage(rString(rxlt("Unknown token encountered: %1", key.c_str())));
    rSimTokens::SkipSection(s);
  }
  return s->GetError() == rStream::NoError;
}

bool rSimAttribute::WriteContent(rStream* s) { return s->GetError() == rStream::NoError; }
