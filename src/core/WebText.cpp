/*
 * Fetches a web page and reduces it to lines of plain words that can stand in for the source text.
 * The fetcher runs one request at a time: network signals collect the body under a size limit, and
 * a failure seen on the way is noted before the request is aborted, so that both good and bad ends
 * pass through onFinished. There the body is decoded, split and cleaned line by line, and the
 * result goes out in the finished signal. A blocking wrapper waits for that signal in a local
 * event loop, and the last function puts the page's lines in place of the file's or the edited
 * ones when the fetch succeeds.
 */
#include "core/WebText.h"

#include "lang/LanguageTable.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <array>

namespace gm {

// finish() and fetchWebText() report this text together with the number 41, so the two must change
// together.
QString webPageNotFoundMessage()
{
    return langMessage(41);
}

QString webPageNotReadMessage()
{
    return langMessage(42);
}

namespace {

// Accented letters do not count: é is code 233, so "café au" becomes "caf au" once blanks are
// collapsed.
bool isAsciiLetter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Which codes 1..255 occur in s. Replacements below only ever remove
// characters or turn them into blanks, so a code found absent stays absent.
std::array<bool, 256> codesIn(const QString &s)
{
    // Characters above 255 are not recorded, so the loops in cleanWebLine leave them as they are.
    std::array<bool, 256> present{};
    for (const QChar ch : s) {
        if (ch.unicode() < 256)
            present[ch.unicode()] = true;
    }
    return present;
}

// In one pass over s: every blank, c, blank becomes one blank (leftmost
// matches first, a match's blanks not reused, as a replace-all does); then,
// with mapToBlank, every remaining c becomes a blank. Never makes s longer,
// so it works in place.
void dropBlankCharBlank(QString &s, char16_t c, bool mapToBlank)
{
    QChar *d = s.data();
    const qsizetype n = s.size();
    qsizetype w = 0;
    qsizetype i = 0;
    while (i < n) {
        // The look-ahead reads text not yet overwritten, because w never passes i. For " a a " and
        // 'a' the first match uses up the middle blank, so the second 'a' stays and the result is
        // " a "; a further pass is needed to remove it.
        if (i + 2 < n && d[i] == u' ' && d[i + 1] == c && d[i + 2] == u' ') {
            d[w++] = QChar(u' ');
            i += 3;
            continue;
        }
        const QChar ch = d[i++];
        d[w++] = (mapToBlank && ch == c) ? QChar(u' ') : ch;
    }
    s.truncate(w);
}

// Every occurrence of an ASCII word (two letters or more), also inside
// longer words, becomes one blank; leftmost matches first, as a replace-all.
void blankOutWord(QString &s, const char *word)
{
    const qsizetype len = qsizetype(qstrlen(word));
    QChar *d = s.data();
    const qsizetype n = s.size();
    const char16_t first = char16_t(word[0]);
    qsizetype w = 0;
    qsizetype i = 0;
    while (i < n) {
        // A blank is put in rather than nothing, so the letters on either side cannot join into a
        // new markup word.
        if (d[i] == first && i + len <= n) {
            qsizetype k = 1;
            while (k < len && d[i + k] == char16_t(word[k]))
                ++k;
            if (k == len) {
                d[w++] = QChar(u' ');
                i += len;
                continue;
            }
        }
        d[w++] = d[i++];
    }
    s.truncate(w);
}

// Runs of blanks become one blank (what replacing double blanks until none
// is left comes to).
void collapseBlanks(QString &s)
{
    QChar *d = s.data();
    const qsizetype n = s.size();
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // The test looks at the last character written, not the last one read, so a run of any
        // length leaves one blank. A leading run also leaves one.
        if (d[i] == u' ' && w > 0 && d[w - 1] == u' ')
            continue;
        d[w++] = d[i];
    }
    s.truncate(w);
}

} // namespace

QString cleanWebLine(const QString &line)
{
    QString s = line;

    // Single characters between blanks go; every code other than a letter
    // becomes a blank (and for the blank itself, triple blanks go twice).
    auto present = codesIn(s);
    for (int c = 1; c <= 255; ++c) {
        if (!present[c])
            continue;
        const bool letter = isAsciiLetter(c);
        dropBlankCharBlank(s, char16_t(c), !letter);
        if (!letter) {
            // Codes below 32, such as tabs, are handled before the blank itself. A line with tabs
            // but no blanks therefore still gets the triple-blank passes when c reaches 32.
            present[' '] = true;
            if (c == ' ')
                dropBlankCharBlank(s, u' ', false);
        }
    }
    // Once more for the one-letter words that the blanks above set free.
    present = codesIn(s);
    for (int c = 1; c <= 255; ++c) {
        if (present[c])
            dropBlankCharBlank(s, char16_t(c), false);
    }
    // Markup words, also inside longer words, case-sensitively and in order.
    static const char *const markup[] = {
        "script", "body", "html", "div", "br", "http", "www", "tr", "td", "href", "head", "meta",
        "link", "css", "class", "table", "img", "alt", "nbsp", "h1", "h2", "h3", "UL", "LI",
    };
    // Matching inside words cuts ordinary words too: "street" holds "tr" and becomes "s eet". The
    // lone "s" stays, since the one-letter passes are already over.
    for (const char *word : markup)
        blankOutWord(s, word);

    collapseBlanks(s);
    // After collapsing there is at most one leading blank, so removing one character is enough. A
    // trailing blank is kept.
    if (s.startsWith(u' '))
        s.remove(0, 1);
    return s;
}

QStringList cleanWebPage(const QString &pageText)
{
    QStringList kept;
    const QStringList lines = splitTextLines(pageText);
    for (const QString &line : lines) {
        QString c = cleanWebLine(line);
        // Lines of one character or none are dropped: "https" loses "http", is left as "s" and
        // goes.
        if (c.size() > 1)
            kept << std::move(c);
    }
    return kept;
}

QString decodeWebPage(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray type = contentType.toLower();
    const qsizetype at = type.indexOf("charset=");
    if (at >= 0) {
        // From text/html; charset="ISO-8859-1"; x the steps leave iso-8859-1: lower case first,
        // then cut at the semicolon, then the quotes taken off.
        QByteArray cs = type.mid(at + 8).trimmed();
        const qsizetype end = cs.indexOf(';');
        if (end >= 0)
            cs.truncate(end);
        cs = cs.trimmed();
        if (cs.startsWith('"') && cs.endsWith('"') && cs.size() >= 2)
            cs = cs.mid(1, cs.size() - 2);
        // Browsers read Latin-1 labels as Windows-1252 too.
        if (cs == "iso-8859-1" || cs == "latin1" || cs == "windows-1252" || cs == "cp1252"
            || cs == "us-ascii")
            return decodeWindows1252(body);
    }
    // Any other label, or none, is not consulted: decodeText judges by the bytes alone.
    return decodeText(body);
}

// ---------------------------------------------------------------------------

WebTextFetcher::WebTextFetcher(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        stop(WebTextError::TimedOut,
             langMessage(148).arg(m_options.timeoutMs / 1000.0));
    });
}

WebTextFetcher::~WebTextFetcher()
{
    // Disconnecting comes first because abort() emits finished(), which would otherwise run
    // onFinished on an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void WebTextFetcher::start(const QString &address, const WebTextOptions &options)
{
    // A fetch still running is replaced silently: its listeners get no finished signal for it.
    if (m_reply) {
        QNetworkReply *old = m_reply;
        m_reply = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    m_deadline->stop();
    m_options = options;
    m_body.clear();
    m_stopError = WebTextError::None;
    m_stopDetail.clear();

    // fromUserInput adds http to an address typed without a scheme. Other schemes, such as file,
    // are refused below.
    const QUrl url = QUrl::fromUserInput(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        WebTextResult r;
        r.error = WebTextError::BadAddress;
        r.detail = langMessage(149).arg(address.trimmed());
        // This emits finished before start() returns, so listeners must be connected before the
        // call.
        finish(std::move(r));
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(std::max(0, options.maxRedirects));
    // The transfer timeout starts again whenever data moves, so a slow trickle could outlast it;
    // m_deadline limits the whole fetch.
    request.setTransferTimeout(std::max(1, options.timeoutMs));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Glyphmesh/" GM_VERSION));

    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &WebTextFetcher::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &WebTextFetcher::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &WebTextFetcher::onFinished);
    m_deadline->start(std::max(1, options.timeoutMs));
}

void WebTextFetcher::abort()
{
    // Listeners still get a finished signal, with RequestFailed. Without a running request nothing
    // happens.
    stop(WebTextError::RequestFailed, langMessage(150));
}

void WebTextFetcher::onMetaData()
{
    if (!m_reply)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // This refuses a large page before its body arrives. An answer that declares no length is
    // caught by the count in onReadyRead.
    if (length.isValid() && length.toLongLong() > m_options.maxBytes)
        stop(WebTextError::TooLarge, langMessage(151).arg(m_options.maxBytes / 1024));
}

void WebTextFetcher::onReadyRead()
{
    if (!m_reply)
        return;
    // Only 200 answers carry the page; other bodies are not kept.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray chunk = m_reply->readAll();
    if (status != 200)
        return;
    if (m_body.size() + chunk.size() > m_options.maxBytes) {
        stop(WebTextError::TooLarge, langMessage(151).arg(m_options.maxBytes / 1024));
        return;
    }
    m_body += chunk;
}

void WebTextFetcher::stop(WebTextError error, const QString &detail)
{
    // The first reason wins; later calls change nothing. It has to be stored before abort(),
    // because onFinished reads it while abort() is still running.
    if (!m_reply || m_stopError != WebTextError::None)
        return;
    m_stopError = error;
    m_stopDetail = detail;
    m_reply->abort(); // emits finished(), handled in onFinished()
}

void WebTextFetcher::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Cleared before the result is sent, so a listener may call start() again from its slot.
    m_reply = nullptr;
    m_deadline->stop();
    reply->disconnect(this);
    reply->deleteLater();

    WebTextResult r;
    r.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Our own reason is tested first: abort() leaves OperationCanceledError on the reply, which
    // the test further down would report as a timeout. The status comes before the reply's error
    // because a 404 sets both. Status 0 means no HTTP answer came, so the network error decides.
    if (m_stopError != WebTextError::None) {
        r.error = m_stopError;
        r.detail = m_stopDetail;
    } else if (r.httpStatus != 0 && r.httpStatus != 200) {
        r.error = WebTextError::HttpStatus;
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        r.detail = langMessage(152).arg(r.httpStatus).arg(reason).trimmed();
    } else if (reply->error() != QNetworkReply::NoError) {
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError
                              || reply->error() == QNetworkReply::TimeoutError;
        r.error = timedOut ? WebTextError::TimedOut : WebTextError::RequestFailed;
        r.detail = reply->errorString();
    } else {
        // Takes bytes that onReadyRead has not collected, so the limit has to be checked once
        // more.
        m_body += reply->readAll();
        if (m_body.size() > m_options.maxBytes) {
            r.error = WebTextError::TooLarge;
            r.detail = langMessage(151).arg(m_options.maxBytes / 1024);
        } else {
            const QByteArray type = reply->rawHeader("Content-Type");
            r.lines = cleanWebPage(decodeWebPage(m_body, type));
            if (r.lines.isEmpty()) {
                r.error = WebTextError::NoText;
                // Tells an empty answer from a page whose lines all vanished in cleaning.
                r.detail = m_body.isEmpty() ? langMessage(153)
                                            : langMessage(154);
            }
        }
    }
    m_body.clear();
    finish(std::move(r));
}

void WebTextFetcher::finish(WebTextResult r)
{
    // An HTTP status other than 200 gives message 42 and every other error 41; detail keeps the
    // precise cause. On success neither field is set here.
    if (r.error == WebTextError::HttpStatus) {
        r.messageNumber = 42;
        r.message = webPageNotReadMessage();
    } else if (r.error != WebTextError::None) {
        r.messageNumber = 41;
        r.message = webPageNotFoundMessage();
    }
    Q_EMIT finished(r);
}

WebTextResult fetchWebText(const QString &address, const WebTextOptions &options)
{
    // The network classes and the event loop need an application object, so without one the error
    // is filled in by hand instead of through finish().
    if (!QCoreApplication::instance()) {
        WebTextResult r;
        r.error = WebTextError::RequestFailed;
        r.messageNumber = 41;
        r.message = webPageNotFoundMessage();
        r.detail = langMessage(155);
        return r;
    }
    WebTextFetcher fetcher;
    QEventLoop loop;
    WebTextResult result;
    bool done = false;
    QObject::connect(&fetcher, &WebTextFetcher::finished, &loop, [&](const WebTextResult &r) {
        result = r;
        done = true;
        loop.quit();
    });
    fetcher.start(address, options);
    // A bad address has already finished inside start(); entering the loop then would wait for a
    // quit() that has already passed.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

std::optional<SourceTextData> readSourceText(const QString &path, const QStringList *editedLines,
                                             const QString &webAddress, QString *errorMessage,
                                             WebTextResult *web, const WebTextOptions &options)
{
    std::optional<SourceTextData> text;
    // Edited lines take precedence: the file is not read, and its path is only carried along.
    if (editedLines) {
        text = sourceTextFromLines(*editedLines);
        text->path = path;
    } else {
        text = loadSourceText(path, errorMessage);
        if (!text)
            return std::nullopt;
    }
    // Reset before the early return, so a caller does not see the result of an earlier fetch. When
    // the file fails to load, *web is left untouched.
    if (web)
        *web = WebTextResult{};
    if (webAddress.trimmed().isEmpty())
        return text;

    // A failed fetch does not fail the call: the file's or edited text is returned, and the error
    // shows only in *web. On success the lines, counts and length order are rebuilt, while path
    // and encoding still describe the text that was replaced.
    const WebTextResult page = fetchWebText(webAddress, options);
    if (page.ok()) {
        const QString keepPath = text->path;
        const TextEncoding keepEncoding = text->encoding;
        text = sourceTextFromLines(page.lines);
        text->path = keepPath;
        text->encoding = keepEncoding;
    }
    if (web)
        *web = page;
    return text;
}

} // namespace gm
