/*
 * Posts a push request over HTTP and reports how it ended as a status number with words. send()
 * starts the POST and returns at once; when the reply finishes, answerOf() turns it into the
 * answer handed to the callback. Status 0 marks a try that got no HTTP status, with words from
 * failureText().
 */
#include "ui/push/qt_push_sender.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <utility>

#include "engine/push_url.h"

namespace {

// Why no answer came, in the words the window and standard error show.
std::string failureText(const QNetworkReply& reply, int timeoutMilliseconds) {
    switch (reply.error()) {
        case QNetworkReply::ConnectionRefusedError:
            return "connection refused";
        case QNetworkReply::HostNotFoundError:
            return "host not found";
        case QNetworkReply::RemoteHostClosedError:
            return "connection closed without an answer";
        // A transfer timeout aborts the reply, which can surface as a cancelled operation, so both
        // errors read alike; 10'000 ms gives "no answer in 10 s".
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:
            return "no answer in " + std::to_string(timeoutMilliseconds / 1000) + " s";
        default: {
            // Qt's words may name the address; messages show it without its secrets.
            QString text = reply.errorString();
            const QString url = reply.request().url().toString();
            text.replace(url, QString::fromStdString(vestrel::shownPushUrl(url.toStdString())));
            return text.toStdString();
        }
    }
}

vestrel::PushAnswer answerOf(const QNetworkReply& reply, int timeoutMilliseconds) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status decides, not reply.error(): a 404 sets an error too, yet is an answer and keeps
    // its number and reason phrase.
    if (!status.isValid()) return {0, failureText(reply, timeoutMilliseconds)};
    return {status.toInt(),
            reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString()};
}

}  // namespace

QtPushSender::QtPushSender(int timeoutMilliseconds) : timeoutMilliseconds_(timeoutMilliseconds) {}

QtPushSender::~QtPushSender() {
    // The replies are children of network_, which is destroyed after this body; disconnected
    // first, they can no longer reach the callback.
    for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) reply->disconnect();
}

void QtPushSender::send(const vestrel::PushRequest& request,
                        std::function<void(vestrel::PushAnswer)> answered) {
    QNetworkRequest post(QUrl(QString::fromStdString(request.url)));
    post.setTransferTimeout(timeoutMilliseconds_);
    for (const auto& [name, value] : request.headers)
        post.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    QNetworkReply* reply = network_.post(post, QByteArray::fromStdString(request.body));
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, timeout = timeoutMilliseconds_, answered = std::move(answered)] {
                         // Deletion waits for the event loop, so the reply can still be read on
                         // the next line.
                         reply->deleteLater();
                         answered(answerOf(*reply, timeout));
                     });
}
