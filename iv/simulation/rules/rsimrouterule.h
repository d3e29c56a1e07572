#pragma once
// Route rules: they choose the output connection through which a routing
// behaviour sends one part. Route answers an index of the routing
// behaviour's connections, or -1 when no output is available now.
//
// Every route rule has a default result (nothing matched) and an error
// result (the rule cannot decide), and the table rules own rows, each a
// route cell with a field of its own:
//   fixed       Port: the input port that selects the row
//   capacity    Port: the output tested for room and returned
//   cyclic      Port: kept, not used; the rows' Routes are taken in turn
//   percentage  Percentage: the row's share of a random draw
#include <cstdlib>

#include "simulation/rules/rsimrulerows.h"

class rFunctionality;
class rSimResource;

class rSimRouteRule : public rSimRule {
public:
  rSimRouteRule() = default;
  rSimRouteRule(const rSimRouteRule& o) = default;

  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  void Configure(rSimEngine* engine) override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;

  // The row interface of the route rule editor.
  virtual int GetRowCount() const { return 0; }
  virtual rSimRuleResult* GetRow(int) const { return nullptr; }
  virtual void SetRow(int, rSimRuleResult*) {}
  virtual int AddRow() { return -1; }
  virtual int RemoveRow(int) { return -1; }
  virtual void SetCellText(int, int, const rString&) {}
  virtual void GetCellText(int, int, rString&) {}
  virtual int Route(int port, rSimResource* component, const rFunctionality* routing) = 0;
  virtual rSimRouteRuleResult* GetRowResult(int) const { return nullptr; }

  rSimRouteRuleResult& GetDefaultResult() { return default_; }
  rSimRouteRuleResult& GetErrorResult() { return error_; }

protected:
  int DefaultRoute(int port, rSimResource* component, const rFunctionality* routing) const;
  int ErrorRoute(int port, rSimResource* component, const rFunctionality* routing) const;

private:
  rSimRouteRuleResult default_;
  rSimRouteRuleResult error_;
};

// The answer of a route cell: its nested route rule's decision when it holds
// one, else its index. A nested rule of another kind cannot answer: the
// index stands.
int rSimResolveRoute(const rSimRouteRuleResult& cell, int port, rSimResource* component,
                     const rFunctionality* routing);

// A route rule with a table of rows of type Row.
template <class Row>
class rTSimRouteTableRule : public rSimRouteRule {
public:
  rTSimRouteTableRule() = default;
  rTSimRouteTableRule(const rTSimRouteTableRule& o) = default;

  // "Field" reads a row block; other keys go to the base.
  bool ReadToken(rStream* s, rString& key) override {
    if (key == "Field") return rows_.ReadRow(s);
    return rSimRouteRule::ReadToken(s, key);
  }
  // The row blocks, then the base blocks.
  bool WriteContent(rStream* s) override {
    if (!rows_.Write(s)) return false;
    return rSimRouteRule::WriteContent(s);
  }
  void Configure(rSimEngine* engine) override {
    rows_.Configure(engine);
    rSimRouteRule::Configure(engine);
  }
  void Open(rSimEngine* engine) override {
    rows_.Open(engine);
    rSimRouteRule::Open(engine);
  }
  void Close(rSimEngine* engine) override {
    rows_.Close(engine);
    rSimRouteRule::Close(engine);
  }

  int GetRowCount() const override { return rows_.Count(); }
  rSimRuleResult* GetRow(int i) const override { return rows_.At(i); }
  void SetRow(int i, rSimRuleResult* row) override { rows_.Set(i, row); }
  int AddRow() override {
    rows_.Append();
    return rows_.Count() - 1;
  }
  int RemoveRow(int i) override { return rows_.Remove(i); }
  rSimRouteRuleResult* GetRowResult(int i) const override { return rows_.At(i); }

  // Column 0 is the row's own field (SetKeyText); any other column its
  // route, which a row holding a rule keeps.
  void SetCellText(int i, int column, const rString& text) override;
  void GetCellText(int i, int column, rString& text) override;
  virtual void SetKeyText(int, const rString&) {}
  virtual void GetKeyText(int, rString&) {}

  Row* RowAt(int i) const { return rows_.At(i); }

protected:
  rTSimRuleRows<Row> rows_;
};

inline constexpr char kRoutePortKey[] = "Port";
inline constexpr char kRoutePercentageKey[] = "Percentage";
using rSimRoutePortRow = rTSimKeyedRow<rSimRouteRuleResult, int, kRoutePortKey>;
using rSimRoutePercentageRow = rTSimKeyedRow<rSimRouteRuleResult, double, kRoutePercentageKey>;

// A route table keyed by an int Port, edited as "%d".
class rSimRoutePortTableRule : public rTSimRouteTableRule<rSimRoutePortRow> {
public:
  void SetKeyText(int i, const rString& text) override;
  void GetKeyText(int i, rString& text) override;
  int GetRowPort(int i) const;
  void SetRowPort(int i, int port);
};

// The row whose Port equals the input port decides; else the default.
class rSimRouteFixedRule : public rSimRoutePortTableRule {
public:
  using rTableResult = rSimRoutePortRow;
  const char* GetTypeName() const override { return "rSimRouteFixedRule"; }
  const char* GetTitle() const override { return "Fixed Rule"; }
  rSimRule* Clone() const override { return new rSimRouteFixedRule(*this); }
  int Route(int port, rSimResource* component, const rFunctionality* routing) override;
};

// The first row whose output (its Port) has a receiver with room decides,
// answering its Port; else the default.
class rSimRouteCapacityRule : public rSimRoutePortTableRule {
public:
  using rTableResult = rSimRoutePortRow;
  const char* GetTypeName() const override { return "rSimRouteCapacityRule"; }
  const char* GetTitle() const override { return "Capacity Rule"; }
  rSimRule* Clone() const override { return new rSimRouteCapacityRule(*this); }
  int Route(int port, rSimResource* component, const rFunctionality* routing) override;
  // The route column shows the nested rule's title or nothing.
  void GetCellText(int i, int column, rString& text) override;
};

// The rows' Routes in turn; with CycleOnlyConnected, rows whose output has
// no peer are passed over.
class rSimRouteCyclicRule : public rSimRoutePortTableRule {
public:
  using rTableResult = rSimRoutePortRow;
  rSimRouteCyclicRule() = default;
  // The copy starts at the first row.
  rSimRouteCyclicRule(const rSimRouteCyclicRule& o) : rSimRoutePortTableRule(o), cycleOnlyConnected_(o.cycleOnlyConnected_) {}

  const char* GetTypeName() const override { return "rSimRouteCyclicRule"; }
  const char* GetTitle() const override { return "Cyclic Rule"; }
  rSimRule* Clone() const override { return new rSimRouteCyclicRule(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  void Open(rSimEngine* engine) override;
  int Route(int port, rSimResource* component, const rFunctionality* routing) override;

  bool GetCycleOnlyConnected() const { return cycleOnlyConnected_; }
  void SetCycleOnlyConnected(bool on) { cycleOnlyConnected_ = on; }
  int GetCounter() const { return counter_; }

private:
  int counter_ = 0;
  bool cycleOnlyConnected_ = true;
};

// A uniform draw in [0, 100) picks the row whose share covers it; draws
// beyond the sum of the shares give the error route.
class rSimRoutePercentageRule : public rTSimRouteTableRule<rSimRoutePercentageRow> {
public:
  using rTableResult = rSimRoutePercentageRow;
  const char* GetTypeName() const override { return "rSimRoutePercentageRule"; }
  const char* GetTitle() const override { return "Percentage Rule"; }
  rSimRule* Clone() const override { return new rSimRoutePercentageRule(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  int Route(int port, rSimResource* component, const rFunctionality* routing) override;
  void SetKeyText(int i, const rString& text) override;
  void GetKeyText(int i, rString& text) override;

  double GetPercentage(int i) const;
  void SetPercentage(int i, double percentage);
  int GetRandomStream() const { return stream_; }
  void SetRandomStream(int stream) { stream_ = stream; }

private:
  int stream_ = 1;
};

template <class Row>
void rTSimRouteTableRule<Row>::SetCellText(int i, int column, const rString& text) {
  Row* row = rows_.At(i);
  if (!row) return;
  if (column == 0) {
    SetKeyText(i, text);
  } else if (!row->HasRule()) {
    row->SetPort(int(std::atol(text.c_str())));
  }
}

template <class Row>
void rTSimRouteTableRule<Row>::GetCellText(int i, int column, rString& text) {
  Row* row = rows_.At(i);
  if (!row) return;
  if (column == 0)
    GetKeyText(i, text);
  else
    text = row->HasRule() ? rString(row->GetRule()->GetTitle()) : Format("%d", row->GetPort());
}
