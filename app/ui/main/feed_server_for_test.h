// A web server of a test's own on 127.0.0.1, for the update feed and its
// download: GET of a path it holds answers 200 with that type and body,
// any other path 404. It runs on the thread that made it, which must turn
// its event loop.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <memory>
#include <string>

namespace brevane::ui::testing {

class FeedServer {
 public:
  FeedServer() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          buffer->append(s->readAll());
          if (!buffer->contains("\r\n\r\n")) return;
          const QByteArray path = buffer->split(' ').value(1);
          auto it = files_.find(path.toStdString());
          QByteArray reply;
          if (it == files_.end()) {
            reply =
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                "Connection: close\r\n\r\n";
          } else {
            reply = "HTTP/1.1 200 OK\r\nContent-Type: " +
                    QByteArray::fromStdString(it->second.first) +
                    "\r\nContent-Length: " +
                    QByteArray::number(qsizetype(it->second.second.size())) +
                    "\r\nConnection: close\r\n\r\n" +
                    QByteArray::fromStdString(it->second.second);
          }
          s->write(reply);
          s->disconnectFromHost();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s,
                         &QObject::deleteLater);
      }
    });
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  void put(const std::string& path, std::string type, std::string body) {
    files_[path] = {std::move(type), std::move(body)};
  }

 private:
  QTcpServer server_;
  std::map<std::string, std::pair<std::string, std::string>> files_;
};

}  // namespace brevane::ui::testing
