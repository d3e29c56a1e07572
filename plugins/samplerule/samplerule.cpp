// A route rule made by a plug-in for the tests: "rSampleRule" always answers
// its "Answer" (2 unless read otherwise).
#include "foundation/rdllloader.h"
#include "foundation/rstream.h"
#include "simulation/rules/rsimrouterule.h"

namespace {

class rSampleRule : public rSimRouteRule {
public:
  const char* GetTypeName() const override { return "rSampleRule"; }
  const char* GetTitle() const override { return "Sample Rule"; }
  // The implicit copy constructor carries answer_ over, so a clone of a rule that read 5 also
  // answers 5.
  rSimRule* Clone() const override { return new rSampleRule(*this); }
  bool ReadToken(rStream* s, rString& key) override {
    // Only this key is handled here; any other falls through to the base, which would otherwise
    // never see its own keys.
    if (key == "Answer") return rSimRuleValues::Read(s, answer_);
    return rSimRouteRule::ReadToken(s, key);
  }
  bool WriteContent(rStream* s) override {
    // Written under the same key that ReadToken matches, so the two must change together. A failed
    // write returns before the base writes its content.
    if (!rSimRuleValues::WriteLine(s, "Answer", answer_)) return false;
    return rSimRouteRule::WriteContent(s);
  }
  // The arguments play no part in the result.
  int Route(int, rSimResource*, const rFunctionality*) override { return answer_; }

private:
  int answer_ = 2;
};

}  // namespace

extern "C" {

const char* _NWMGetName() { return "rSampleRule"; }
const char* _NWMGetDescription() { return "A route rule made by a plug-in"; }
#ifndef SAMPLE_RULE_WITHOUT_VERSION
// Defining SAMPLE_RULE_WITHOUT_VERSION builds the library without this entry, while the others
// stay.
const char* _NWMGetVersion() { return "1.0"; }
#endif
const char* _NWMGetKind() { return rPluginKind::Rule; }
rSimRule* _NWMNewInstance() { return new rSampleRule; }

}  // extern "C"
