#include "simulation/control/rsimjointexportfield.h"

#include "rt/rtsmartptr.h"
#include "simulation/control/rsimcontroller.h"
#include "simulation/control/rsimjointinfo.h"

rSimJointExportField::rSimJointExportField(rSimController* controller, bool exporting)
    : controller_(controller), export_(exporting) {}

rSimJointExportField::~rSimJointExportField() { UnConnect(); }

bool rSimJointExportField::Connect(rSimJointExportField* peer) {
  if (!peer || peer == this || peer_ || peer->peer_) return false;
  if (!controller_ || !peer->controller_ || controller_ == peer->controller_) return false;
  if (export_ == peer->export_) return false;
  rSimJointExportField* lender = export_ ? this : peer;
  rSimJointExportField* borrower = export_ ? peer : this;
  peer_ = peer;
  peer->peer_ = this;
  controller_->AddField(this);
  controller_->AddField(peer);
  peer->controller_->AddField(this);
  peer->controller_->AddField(peer);

  rSimController* from = lender->controller_;
  rSimController* to = borrower->controller_;
  std::vector<rSimJointInfo*> own;
  for (int i = 0; i < from->JointCount(); ++i) {
    rSimJointInfo* j = from->GetJoint(i);
    if (j && j->GetOwner() == from) own.push_back(j);
  }
  for (rSimJointInfo* j : own) {
    j->SetExporter(lender);
    lender->lent_.push_back(j);
    to->AddItem(j);
  }
  from->FindJointNodes();
  to->FindJointNodes();
  return true;
}

bool rSimJointExportField::UnConnect() {
  if (!peer_) return false;
  rSimJointExportField* peer = peer_;
  rSimJointExportField* lender = export_ ? this : peer;
  rSimJointExportField* borrower = export_ ? peer : this;
  peer_ = nullptr;
  peer->peer_ = nullptr;
  for (rSimController* c : {controller_, peer->controller_}) {
    if (!c) continue;
    c->RemoveField(this);
    c->RemoveField(peer);
  }
  rSimController* from = lender->controller_;
  rSimController* to = borrower->controller_;
  std::vector<rSimJointInfo*> lent;
  lent.swap(lender->lent_);
  // The last lent joint leaves first, so that the ones before keep their
  // places in the borrowing list.
  for (auto it = lent.rbegin(); it != lent.rend(); ++it) {
    if (to) to->RemoveItem(*it);
    (*it)->SetExporter(nullptr);
  }
  if (from) from->FindJointNodes();
  if (to) to->FindJointNodes();
  return true;
}
