// A node plug-in for the tests and samples: "rSampleNode", a plain node with
// a node class of its own and one key of its own, "Size".
#include "foundation/rdllloader.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "rt/rtsmartrefptr.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"

// Not in an anonymous namespace: the node's written class name is its
// run-time class name, which must name this library again.
class rSampleNode : public rSimNode {
public:
  rSampleNode() : class_(new rSimNodeClass) {}
  rSampleNode(const rSampleNode& o) : rSimNode(o), class_(o.class_), size_(o.size_) {}

  rSimNodeClass* Class() override { return class_.Get(); }
  rSimNode* Clone() override {
    auto* n = new rSampleNode(*this);
    n->class_ = new rSimNodeClass(*class_.Get());
    return n;
  }
  rSimNode* SharedClone(bool) override { return new rSampleNode(*this); }

  bool ReadToken(rStream* s, rString& key, rSimNodeClass** cls) override {
    if (key == "Size") {
      *s >> size_;
      return s->GetError() == rStream::NoError;
    }
    if (cls) return rSimNode::ReadToken(s, key, cls);
    return ReadTokenWithClass<rSimNodeClass>(s, key, class_);
  }
  bool WriteContent(rStream* s, rSimNodeClass* cls) override {
    rSimNode::WriteContent(s, cls ? cls : class_.Get());
    *s << "Size " << size_ << "\n";
    return s->GetError() == rStream::NoError;
  }

private:
  rTSmartRefPtr<rSimNodeClass> class_;
  double size_ = 1.0;
};

extern "C" {

const char* _NWMGetName() { return "rSampleNode"; }
const char* _NWMGetDescription() { return "A plain node made by a plug-in"; }
const char* _NWMGetVersion() { return "1.0"; }
const char* _NWMGetKind() { return rPluginKind::Node; }
rSimNode* _NWMNewInstance() { return new rSampleNode; }

}  // extern "C"
