#pragma once
// A web page as source text: one GET request for the address the user typed,
// then every line of the page cleaned down to its plain words (tags, digits,
// punctuation, one-letter words and common markup words removed).
//
// The address is requested as typed: a secure (https) address stays secure,
// and redirects may not lead from https to plain http.

#include "core/SourceText.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace gm {

struct WebTextOptions {
    int timeoutMs = 15000;                // the whole request, redirects included
    qint64 maxBytes = 8LL * 1024 * 1024;  // largest page body accepted
    int maxRedirects = 5;
};

enum class WebTextError {
    None,
    BadAddress,    // not an http or https address
    RequestFailed, // no connection, unknown host, refused, TLS failure ...
    TimedOut,
    TooLarge,
    HttpStatus,    // the server answered with a status other than 200
    NoText,        // empty page, or nothing left after cleaning
};

struct WebTextResult {
    WebTextError error = WebTextError::None;
    QStringList lines; // the cleaned lines, in page order (only when ok())
    int httpStatus = 0;
    // The message for the user (English; the window shows the language
    // table's interactive message `messageNumber` in its place) and the
    // technical reason, for a second line or the log.
    QString message;
    int messageNumber = 0;
    QString detail;

    bool ok() const { return error == WebTextError::None; }
};

// English texts of interactive messages 41 and 42.
QString webPageNotFoundMessage();
QString webPageNotReadMessage();

// One line of a page cleaned to its words; the line is kept only when the
// result is longer than one character.
QString cleanWebLine(const QString &line);
// The page text split into lines (CR LF, LF, CR), each cleaned; the kept lines
// in page order.
QStringList cleanWebPage(const QString &pageText);
// The page body as text: the charset of the Content-Type header when it names
// Latin-1 or Windows-1252, otherwise the same detection as for text files.
QString decodeWebPage(const QByteArray &body, const QByteArray &contentType);

// The request as an object, for the window: start() and wait for finished().
// One fetch per object at a time; start() while busy aborts the earlier one
// silently. finished() is emitted exactly once per start(), also for an
// address that is refused at once (then from start() itself).
class WebTextFetcher : public QObject
{
    Q_OBJECT
public:
    explicit WebTextFetcher(QObject *parent = nullptr);
    ~WebTextFetcher() override;

    void start(const QString &address, const WebTextOptions &options = {});
    // Stops the running request; finished() reports RequestFailed ("cancelled").
    void abort();
    bool isRunning() const { return m_reply != nullptr; }

Q_SIGNALS:
    void finished(const gm::WebTextResult &result);

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void stop(WebTextError error, const QString &detail);
    void finish(WebTextResult result);

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_deadline = nullptr;
    WebTextOptions m_options;
    QByteArray m_body;
    WebTextError m_stopError = WebTextError::None;
    QString m_stopDetail;
};

// The request with a local event loop, for the command-line tool and tests.
// Needs a QCoreApplication.
WebTextResult fetchWebText(const QString &address, const WebTextOptions &options = {});

// Reading the source text as a whole: the lines of the text file at `path`,
// or `editedLines` when the user has edited the text (the file is then not
// read); when `webAddress` is not empty, the cleaned lines of that page take
// their place if the page yields text. Returns nullopt with a message when the
// file cannot be read. A page that fails only fills `web` (whose message is
// for the user) and the file's lines are kept. Blocks until the page is in.
std::optional<SourceTextData> readSourceText(const QString &path, const QStringList *editedLines,
                                             const QString &webAddress, QString *errorMessage,
                                             WebTextResult *web = nullptr,
                                             const WebTextOptions &options = {});

} // namespace gm
