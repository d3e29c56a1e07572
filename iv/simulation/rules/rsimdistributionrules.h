#pragma once
// Value rules that draw a random number each time they are asked: a uniform
// draw between two bounds and a normal draw. They give processing times and
// intervals random variation wherever a double cell may hold a rule. The
// arguments of GetValue are not used, and the fallback results never
// answer.
#include "simulation/rules/rsimvaluerule.h"

class rSimUniformValueRule : public rTSimValueRule<double> {
public:
  rSimUniformValueRule() = default;
  rSimUniformValueRule(const rSimUniformValueRule& o) = default;

  const char* GetTypeName() const override { return "rSimUniformValueRule"; }
  const char* GetTitle() const override { return "Uniform Distribution Rule"; }
  rSimRule* Clone() const override { return new rSimUniformValueRule(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  double GetValue(int port, rSimResource* part, const rFunctionality* owner) override;

  int GetRandomStream() const { return stream_; }
  void SetRandomStream(int stream) { stream_ = stream; }
  double GetMin() const { return min_; }
  void SetMin(double v) { min_ = v; }
  double GetMax() const { return max_; }
  void SetMax(double v) { max_ = v; }

private:
  int stream_ = 0;
  double min_ = 10.0;
  double max_ = 20.0;
};

class rSimNormalValueRule : public rTSimValueRule<double> {
public:
  rSimNormalValueRule() = default;
  rSimNormalValueRule(const rSimNormalValueRule& o) = default;

  const char* GetTypeName() const override { return "rSimNormalValueRule"; }
  const char* GetTitle() const override { return "Normal Distribution Rule"; }
  rSimRule* Clone() const override { return new rSimNormalValueRule(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  // May be negative (with a small mean): callers that need a time guard it.
  double GetValue(int port, rSimResource* part, const rFunctionality* owner) override;

  int GetRandomStream() const { return stream_; }
  void SetRandomStream(int stream) { stream_ = stream; }
  double GetAverage() const { return average_; }
  void SetAverage(double v) { average_ = v; }
  double GetDeviation() const { return deviation_; }
  void SetDeviation(double v) { deviation_ = v; }

private:
  int stream_ = 0;
  double average_ = 10.0;
  double deviation_ = 1.0;
};
