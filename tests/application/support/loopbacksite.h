#pragma once
// A web site on the loopback for the catalogue's page tests and benchmark:
// fixed answers by path (404 otherwise), with a content type when one is
// given; paths that lead on with a 302; paths never answered. A folder's
// name without its "/" leads on to the folder (a 301), as web servers do,
// when the folder is a page or never answered. It notes every path asked
// for, in order.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zsapptest {

class LoopbackSite {
public:
  LoopbackSite() {
    listening_ = server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  bool Listening() const { return listening_; }
  int Port() const { return server_.serverPort(); }
  std::string Root() const { return "http://127.0.0.1:" + std::to_string(Port()); }

  std::map<QByteArray, std::pair<QByteArray, QByteArray>> pages;  // path -> (type, body)
  std::map<QByteArray, std::string> moved;                       // path -> where a 302 leads
  std::vector<QByteArray> silent;                                // paths never answered
  std::vector<QByteArray> requested;                             // the paths asked for, in order

private:
  void Answer(QTcpSocket* socket) {
    QByteArray& got = received_[socket];
    got += socket->readAll();
    if (!got.contains("\r\n\r\n")) return;
    const QByteArray path = got.split(' ').value(1);
    requested.push_back(path);
    received_.erase(socket);
    if (std::find(silent.begin(), silent.end(), path) != silent.end()) return;
    const auto page = pages.find(path);
    const auto to = moved.find(path);
    const QByteArray folder = path + "/";
    const bool isFolder = !path.endsWith('/') && !path.contains('?') && page == pages.end() &&
                          (pages.count(folder) || std::find(silent.begin(), silent.end(), folder) != silent.end());
    if (to == moved.end() && isFolder)
      socket->write("HTTP/1.1 301 Moved Permanently\r\nLocation: " + QByteArray::fromStdString(Root()) + folder +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    else if (to != moved.end())
      socket->write("HTTP/1.1 302 Found\r\nLocation: " + QByteArray::fromStdString(to->second) +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    else if (page == pages.end())
      socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    else
      socket->write("HTTP/1.1 200 OK\r\n" +
                    (page->second.first.isEmpty() ? QByteArray() : "Content-Type: " + page->second.first + "\r\n") +
                    "Content-Length: " + QByteArray::number(page->second.second.size()) +
                    "\r\nConnection: close\r\n\r\n" + page->second.second);
    socket->disconnectFromHost();
  }
  QTcpServer server_;
  bool listening_ = false;
  std::map<QTcpSocket*, QByteArray> received_;
};

}  // namespace zsapptest
