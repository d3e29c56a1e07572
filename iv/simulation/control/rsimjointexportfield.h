#pragma once
// rSimJointExportField: the interface field that lends joints from one
// controller to another across a plug-and-play connection. This is the least
// the joint controller needs; the interface subsystem places it in its
// sections and reads its "Export" key.
//
// Each side of a connection has a field on its own controller. The side
// whose Export flag is on (the default) lends: on Connect every joint that
// its controller owns is appended to the other controller's list as well
// (it stays in its own list) and gets the lending field as exporter; on
// UnConnect they leave the borrowing list again and lose the exporter. After
// either, both controllers rebuild their joint node tables.
//
// A field connects to one peer at a time; both fields are connected to both
// controllers' export lists, so that either controller's UnConnectAll (or
// destruction) ends the loan.
#include <vector>

#include "foundation/rsmarttarget.h"
#include "simulation/interface/rsimexportlist.h"
#include "simulation/interface/rsiminterface.h"

class rSimController;
class rSimJointInfo;

class rSimJointExportField : public rSimInterfaceField, public rSimExportField, public rSmartTarget {
public:
  explicit rSimJointExportField(rSimController* controller = nullptr, bool exporting = true);
  rSimJointExportField(const rSimJointExportField&) = delete;
  rSimJointExportField& operator=(const rSimJointExportField&) = delete;
  // Ends a connection first.
  ~rSimJointExportField() override;

  void SetController(rSimController* controller) { controller_ = controller; }
  rSimController* GetController() const { return controller_; }
  // Which side lends: 1 this side, 0 the peer.
  void SetExport(bool on) { export_ = on; }
  bool GetExport() const { return export_; }

  // Connects to peer. False (nothing changes) without two controllers, for
  // a field already connected, for the field itself, or when not exactly
  // one of the two sides exports.
  bool Connect(rSimJointExportField* peer);
  rSimJointExportField* GetPeer() const { return peer_; }
  // Ends the connection on both sides; false when there was none.
  bool UnConnect();
  bool UnConnectExport() override { return UnConnect(); }

private:
  rSimController* controller_;
  bool export_;
  rSimJointExportField* peer_ = nullptr;
  // The joints this (lending) field appended to the peer's controller.
  std::vector<rSimJointInfo*> lent_;
};
