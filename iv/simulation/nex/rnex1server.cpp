#include "simulation/nex/rnex1server.h"

struct rNex1Server::Runtime {};

rNex1Server::rNex1Server() = default;
rNex1Server::~rNex1Server() = default;

rNex1Server* rNex1Server::Instance() {
  static rNex1Server server;
  return &server;
}

bool rNex1Server::AddClient(IClient* client, std::uint32_t address) {
  std::lock_guard<std::mutex> hold(lock_);
  return clients_.try_emplace(address, Entry{client, {}}).second;
}

bool rNex1Server::RemoveClient(std::uint32_t address) {
  std::lock_guard<std::mutex> hold(lock_);
  return clients_.erase(address) > 0;
}

bool rNex1Server::Route(std::uint32_t, const NexStateRecord&) { return false; }

bool rNex1Server::IsServing() const { return runtime_ != nullptr; }
