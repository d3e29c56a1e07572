/*
 * Stores the parameters of two random value rules and turns each GetValue call into a fresh draw,
 * with keys the rules do not know left to the base value rule.
 */
#include "simulation/rules/rsimdistributionrules.h"

#include "simulation/rules/rdistribution.h"

bool rSimUniformValueRule::ReadToken(rStream* s, rString& key) {
  // KeyIndex counts the names in the list from 1, so the cases must follow its order.
  switch (key.KeyIndex("RandomStream:Min:Max")) {
    case 1: return rSimRuleValues::Read(s, stream_);
    case 2: return rSimRuleValues::Read(s, min_);
    case 3: return rSimRuleValues::Read(s, max_);
    default: return rTSimValueRule<double>::ReadToken(s, key);
  }
}

bool rSimUniformValueRule::WriteContent(rStream* s) {
  // The rule's own lines come before the base content, and the first failed write ends the block.
  if (!rSimRuleValues::WriteLine(s, "RandomStream", stream_) || !rSimRuleValues::WriteLine(s, "Min", min_) ||
      !rSimRuleValues::WriteLine(s, "Max", max_))
    return false;
  return rTSimValueRule<double>::WriteContent(s);
}

double rSimUniformValueRule::GetValue(int, rSimResource*, const rFunctionality*) {
  return rDistribution::Uniform(stream_, min_, max_);
}

bool rSimNormalValueRule::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("RandomStream:Average:Deviation")) {
    case 1: return rSimRuleValues::Read(s, stream_);
    case 2: return rSimRuleValues::Read(s, average_);
    case 3: return rSimRuleValues::Read(s, deviation_);
    default: return rTSimValueRule<double>::ReadToken(s, key);
  }
}

bool rSimNormalValueRule::WriteContent(rStream* s) {
  if (!rSimRuleValues::WriteLine(s, "RandomStream", stream_) || !rSimRuleValues::WriteLine(s, "Average", average_) ||
      !rSimRuleValues::WriteLine(s, "Deviation", deviation_))
    return false;
  return rTSimValueRule<double>::WriteContent(s);
}

double rSimNormalValueRule::GetValue(int, rSimResource*, const rFunctionality*) {
  // With the defaults 10 and 1, answers lie between about 5.71 and 14.29.
  return rDistribution::Normal(stream_, average_, deviation_);
}
