/*
 * Fetches the release feed and the release archive over Qt's network classes. The feed request is
 * asynchronous: it gathers the body in memory, decodes it and passes an offer, nothing or an error
 * to a callback, and a blocking variant wraps it in a local event loop. The download blocks its
 * caller in the same way but writes to a file as data arrives and stops at a byte limit. Both
 * build their requests with the same helper, which sets the cache rules, the timeout and the
 * User-Agent.
 */
#include "app/ui/main/update_network.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <memory>

#include "app/update/update_feed.h"
#include "app/update/update_offer.h"
#include "app/update/update_rules.h"
#include "files/fd.h"

namespace brevane::ui::UpdateNetwork {
namespace {

QNetworkRequest Request(const std::string& url, const std::string& agent) {
  QNetworkRequest request(QUrl(QString::fromStdString(url)));
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                       QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setTransferTimeout(20'000);
  request.setHeader(QNetworkRequest::UserAgentHeader,
                    QString::fromStdString(agent));
  return request;
}

// Empty when no HTTP response arrived, such as after a failed connection, or when the scheme has
// no status.
std::optional<int> HttpStatus(QNetworkReply& reply) {
  const QVariant status =
      reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  return status.toInt();
}

// The running app's version, read once.
const std::string& OwnVersion() {
  static const std::string version =
      kit::RunningApp::of(kit::UpdatePlace::current().app).version;
  return version;
}

}  // namespace

std::string userAgent(const std::string& version) {
  utsname system{};
  // If uname fails the machine part is left empty and the string keeps its shape.
  const std::string machine = ::uname(&system) == 0 ? system.machine : "";
  return "Brevane/" + version + " (Linux " +
         kit::UpdateRules::runningVersionID() + "; " + machine + ")";
}

void newest(const std::string& url, const kit::RunningApp& running,
            std::function<void(Offer)> done) {
  // The manager belongs to this one request and must outlive this function, so the finished
  // handler disposes of it.
  auto* manager = new QNetworkAccessManager;
  QNetworkReply* reply = manager->get(Request(url, userAgent(running.version)));
  // Both handlers run after this function has returned, so they share these values through the
  // heap.
  auto body = std::make_shared<QByteArray>();
  auto tooLong = std::make_shared<bool>(false);
  QObject::connect(reply, &QNetworkReply::readyRead, reply,
                   [reply, body, tooLong] {
                     body->append(reply->readAll());
                     // The limit is tested after the append: exactly 4 << 20 = 4194304 bytes pass
                     // and one more ends the request. The flag is set before abort because abort
                     // itself leads to the finished handler.
                     if (body->size() > kFeedLimit) {
                       *tooLong = true;
                       reply->abort();
                     }
                   });
  QObject::connect(
      reply, &QNetworkReply::finished, reply,
      [reply, manager, body, tooLong, running, done = std::move(done)] {
        reply->deleteLater();
        manager->deleteLater();
        // Comes before the error checks, since an aborted reply also carries an error that would
        // hide the real reason.
        if (*tooLong) {
          done(kit::Refuse(
              kit::UpdateError::feed("the feed is larger than 4 MiB")));
          return;
        }
        body->append(reply->readAll());
        const auto status = HttpStatus(*reply);
        // Without a status there was no HTTP answer, so Qt's own error is reported. An answer such
        // as 404 goes on to decode together with its status.
        if (!status && reply->error() != QNetworkReply::NoError) {
          done(kit::Refuse(
              kit::UpdateError::feed(reply->errorString().toStdString())));
          return;
        }
        std::optional<kit::FeedResponse> response;
        if (status) {
          response = kit::FeedResponse{*status, {}};
          for (const auto& [name, value] : reply->rawHeaderPairs()) {
            response->headers[name.toStdString()] = value.toStdString();
          }
        }
        auto feed = kit::UpdateFeed::decode(
            std::string_view(body->constData(), body->size()), response);
        if (!feed) {
          done(kit::Refuse(feed.error()));
          return;
        }
        done(
            kit::OfferedRelease(*feed, running, kit::UpdateRules::runningOS()));
      });
}

Offer newestNow(const std::string& url, const kit::RunningApp& running) {
  QEventLoop loop;
  std::optional<Offer> answer;
  newest(url, running, [&](Offer offer) {
    answer = std::move(offer);
    loop.quit();
  });
  // Quitting a loop that is not yet running has no effect, so an answer that came during the call
  // must skip exec.
  if (!answer) loop.exec();
  return *answer;
}

// The cap is an upper limit only: a complete body shorter than cap still counts as success here.
kit::UpdateResult<void> download(const std::string& url,
                                 const std::string& file, std::int64_t cap) {
  ::unlink(file.c_str());
  // With O_EXCL after the unlink, the open creates a new file or fails; it does not write through
  // an existing file or link.
  files::Fd out(
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) {
    return kit::Refuse(kit::UpdateError::install("can't write the download"));
  }
  QEventLoop loop;
  QNetworkAccessManager manager;
  QNetworkReply* reply = manager.get(Request(url, userAgent(OwnVersion())));
  std::optional<kit::UpdateError> failure;
  std::int64_t written = 0;
  const auto fail = [&](kit::UpdateError e) {
    // Keeps the first failure, because abort causes further signals and an error of its own.
    if (!failure) failure = std::move(e);
    reply->abort();
  };
  // The status is known before the body, so an error page is turned away before it reaches the
  // file.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
    if (auto status = HttpStatus(*reply); status && *status != 200) {
      fail(kit::UpdateError::install("download: HTTP " +
                                     std::to_string(*status)));
    }
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    while (!failure && reply->bytesAvailable() > 0) {
      const QByteArray chunk = reply->read(1 << 20);
      // Tested before the write and for the whole chunk: with cap 9 and a first chunk of 10 bytes,
      // 0 + 10 > 9 fails and none of that chunk is written.
      if (written + chunk.size() > cap) {
        // What fits is kept; the byte past the signed length never is.
        fail(kit::UpdateError::verification(
            "download is longer than the signed " + std::to_string(cap) +
            " bytes"));
        return;
      }
      // write may take only part of the chunk, so the loop goes on from at; an interrupted call is
      // tried again.
      for (qsizetype at = 0; at < chunk.size();) {
        const ssize_t n =
            ::write(out.get(), chunk.constData() + at, chunk.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          fail(kit::UpdateError::install("download: " +
                                         std::string(std::strerror(errno))));
          return;
        }
        at += n;
      }
      written += chunk.size();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // As above, a quit sent before exec would be lost and the wait would not end.
  if (!reply->isFinished()) loop.exec();
  if (!failure) {
    // Asked before the reply's error, so a missing file reads "download: HTTP 404" and not Qt's
    // wording.
    if (auto status = HttpStatus(*reply); status && *status != 200) {
      failure = kit::UpdateError::install("download: HTTP " +
                                          std::to_string(*status));
    } else if (reply->error() != QNetworkReply::NoError) {
      failure = kit::UpdateError::install("download: " +
                                          reply->errorString().toStdString());
    }
  }
  delete reply;
  if (failure) return kit::Refuse(*failure);
  return {};
}

}  // namespace brevane::ui::UpdateNetwork
