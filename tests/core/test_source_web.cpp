/*
 * Checks web page text in stages: cleaning single lines, decoding by charset, fetching over HTTP,
 * and using a page in place of a text file. The first two groups call plain functions on literals.
 * The others each create their own CannedServer, so its request count starts at zero. There the
 * path in the URL selects the reply, and the expected lines, error and message number follow from
 * that reply.
 */
#include "core/WebText.h"
#include "support/TestHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace gm;

namespace {

// A one-thread HTTP server on 127.0.0.1 with canned answers by path. The
// fetch runs a local event loop, which also serves this server's sockets.
class CannedServer
{
public:
    CannedServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    // A request can arrive in several pieces, so nothing is answered until the
                    // blank line that ends the headers is in.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    // "GET /page HTTP/1.1" splits at its spaces, so index 1 is the path. value()
                    // gives an empty array when there is no such part, and answer() then sends
                    // nothing.
                    const QByteArray path = buffer->split(' ').value(1);
                    buffer->clear();
                    // Counted before the answer, so /slow counts too, and a followed redirect adds
                    // a second request.
                    ++m_requests;
                    answer(s, path);
                });
            }
        });
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }
    int requests() const { return m_requests; }

private:
    // Each entry in headers must end with its own CRLF, because only the blank line is added after
    // them. Without a length, the client can tell the end of the body only by the connection
    // closing.
    static void send(QTcpSocket *s, const QByteArray &status, const QByteArray &headers, const QByteArray &body,
                     bool withLength = true)
    {
        QByteArray out = "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + headers;
        if (withLength)
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        s->write(out + "\r\n" + body);
        s->disconnectFromHost();
    }

    void answer(QTcpSocket *s, const QByteArray &path)
    {
        if (path == "/page") {
            send(s, "200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                 "<html>\r\n<body>\r\n<p>Hello, a world 42 table x yes</p>\r\n<br>\r\n"
                 "The brown thread\n</body></html>\n");
        } else if (path == "/missing") {
            send(s, "404 Not Found", "", "<html><body>Not here at all</body></html>");
        } else if (path == "/moved") {
            send(s, "302 Found", "Location: /page\r\n", "");
        } else if (path == "/loop") {
            send(s, "302 Found", "Location: /loop\r\n", "");
        } else if (path == "/empty") {
            send(s, "200 OK", "", "");
        } else if (path == "/markup-only") {
            send(s, "200 OK", "", "<table><tr><td>1</td></tr></table>\n<br>\n");
        } else if (path == "/announced-huge") {
            // Announces 100,000,000 bytes but sends 11 and leaves the connection open. TooLarge
            // therefore has to come from the announced length; waiting for the rest of the body
            // would end in a timeout.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\nwords words");
        } else if (path == "/streamed-huge") {
            // No length announced: the body simply keeps coming.
            send(s, "200 OK", "", QByteArray(200 * 1024, 'w'), false);
        } else if (path == "/slow") {
            // Never answers.
        }
    }

    QTcpServer m_server;
    int m_requests = 0;
};

} // namespace

TEST(WebText, CleaningKeepsOnlyPlainWords)
{
    struct Case { const char *line; const char *cleaned; };
    // The expected text is exact, blanks included: the first case keeps a space at its end, where
    // the closing tag stood, but has none at its start.
    const Case cases[] = {
        // A tag, words, a comma, one-letter words, digits and "table".
        {"<td>Hello, a world 42 table x yes</td>", "Hello world yes "},
        // Markup words go also from inside longer words, case-sensitively.
        {"Portable Tables", "Por Tables"},
        {"The brown thread", "The own thread"},
        {"<div class=\"note\">Read me</div>", "note Read me "},
        // Latin-1 letters count as non-letters; other scripts stay.
        {"caf\u00e9 noir", "caf noir"},
        {"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440", "\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440"},
        {"tab\tseparated\t\twords", "tab separated words"},
        {"<br>", ""},
        {"12 34", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cleanWebLine(QString::fromUtf8(c.line)), QString::fromUtf8(c.cleaned)) << c.line;

    // Lines of one character or less are dropped.
    EXPECT_EQ(cleanWebPage(QStringLiteral("<br>\r\nok then\n<p>a</p>\nab\n")),
              (QStringList{"ok then", "ab"}));
}

TEST(WebText, PageCharsetFromHeaderOrContent)
{
    EXPECT_EQ(decodeWebPage("caf\xE9", "text/html; charset=ISO-8859-1"), QStringLiteral("caf\u00e9"));
    // Bytes 93 and 94 are curly quotes in windows-1252 but control characters in ISO-8859-1, so
    // the two charsets must not be treated alike. The quotes around the charset name have to be
    // dropped as well.
    EXPECT_EQ(decodeWebPage("\x93q\x94", "text/html; charset=\"windows-1252\""), QStringLiteral("\u201cq\u201d"));
    EXPECT_EQ(decodeWebPage("caf\xC3\xA9", "text/html"), QStringLiteral("caf\u00e9"));
    // A lone E9 at the end is not valid UTF-8, so with no header the byte has to be read in a
    // one-byte charset.
    EXPECT_EQ(decodeWebPage("caf\xE9", QByteArray()), QStringLiteral("caf\u00e9"));
}

TEST(WebText, FetchesAndCleansAPage)
{
    CannedServer server;
    for (const char *path : {"/page", "/moved"}) {
        SCOPED_TRACE(path);
        const WebTextResult r = fetchWebText(server.url(path));
        ASSERT_TRUE(r.ok()) << r.detail.toStdString();
        EXPECT_EQ(r.httpStatus, 200);
        EXPECT_EQ(r.lines, (QStringList{"Hello world yes ", "The own thread"}));
        EXPECT_TRUE(r.message.isEmpty());
    }
}

TEST(WebText, FailuresGiveTheirMessages)
{
    CannedServer server;
    WebTextOptions small;
    small.maxBytes = 64 * 1024;
    small.timeoutMs = 5000;

    struct Case { const char *path; WebTextError error; int messageNumber; };
    const Case cases[] = {
        {"/missing", WebTextError::HttpStatus, 42},
        {"/loop", WebTextError::HttpStatus, 42},
        {"/empty", WebTextError::NoText, 41},
        {"/markup-only", WebTextError::NoText, 41},
        {"/announced-huge", WebTextError::TooLarge, 41},
        {"/streamed-huge", WebTextError::TooLarge, 41},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const WebTextResult r = fetchWebText(server.url(c.path), small);
        EXPECT_EQ(r.error, c.error) << r.detail.toStdString();
        EXPECT_EQ(r.messageNumber, c.messageNumber);
        // Number and text go together: 42 with webPageNotReadMessage(), 41 with
        // webPageNotFoundMessage(). In this table only the HTTP status errors, the 404 and the
        // endless redirect, give 42.
        EXPECT_EQ(r.message, c.messageNumber == 42 ? webPageNotReadMessage() : webPageNotFoundMessage());
        // The 404 body has words of its own; they must not end up as page text.
        EXPECT_TRUE(r.lines.isEmpty());
        EXPECT_FALSE(r.detail.isEmpty());
    }
    EXPECT_EQ(fetchWebText(server.url("/missing")).httpStatus, 404);

    // A server that never answers: the fetch gives up on time.
    WebTextOptions quick;
    quick.timeoutMs = 400;
    QElapsedTimer clock;
    clock.start();
    const WebTextResult slow = fetchWebText(server.url("/slow"), quick);
    EXPECT_EQ(slow.error, WebTextError::TimedOut) << slow.detail.toStdString();
    EXPECT_LT(clock.elapsed(), 5000);

    // Nobody listening.
    QTcpServer closed;
    // Listening and closing again yields a port number that was free a moment ago, so the
    // connection should be refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    const WebTextResult refused = fetchWebText(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    EXPECT_EQ(refused.error, WebTextError::RequestFailed);
    EXPECT_EQ(refused.messageNumber, 41);
}

TEST(WebText, OnlyWebAddressesAreRequested)
{
    CannedServer server;
    for (const char *address : {"", "   ", "file:///etc/passwd", "ftp://127.0.0.1/x", "mailto:a@b.c"}) {
        const WebTextResult r = fetchWebText(QString::fromLatin1(address));
        EXPECT_EQ(r.error, WebTextError::BadAddress) << address;
        EXPECT_EQ(r.messageNumber, 41);
    }
    EXPECT_EQ(server.requests(), 0);

    // The asynchronous form reports a refused address once, from start().
    WebTextFetcher fetcher;
    int reports = 0;
    // Connected before start(), because the report comes during that call: no event loop runs
    // between it and the check.
    QObject::connect(&fetcher, &WebTextFetcher::finished, [&](const WebTextResult &) { ++reports; });
    fetcher.start(QStringLiteral("gopher://x"));
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(fetcher.isRunning());
}

TEST(WebText, ReadingTheSourceTextWithAPage)
{
    gmtest::TestHome home;
    CannedServer server;
    const QString path = home.file(QStringLiteral("words.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("file line\n\nsecond\n");
    f.close();

    QString err;
    WebTextResult web;
    // The page's words replace the file's lines.
    auto t = readSourceText(path, nullptr, server.url("/page"), &err, &web);
    ASSERT_TRUE(t) << err.toStdString();
    EXPECT_TRUE(web.ok());
    EXPECT_EQ(t->lines, (QStringList{"Hello world yes ", "The own thread"}));
    // 16 characters, counting the space at the end of the first line, plus 14 make 30; line ends
    // are not counted. The last index is 1 for two lines.
    EXPECT_EQ(t->characterCount, 30);
    EXPECT_EQ(t->lastLineIndex, 1);

    // A page that fails leaves the file's lines and a message for the user.
    t = readSourceText(path, nullptr, server.url("/missing"), &err, &web);
    // A failed page does not fail the whole call: the result is still set, and the error is found
    // in web.
    ASSERT_TRUE(t);
    EXPECT_EQ(t->lines, (QStringList{"file line", "second"}));
    EXPECT_EQ(web.messageNumber, 42);

    // Edited lines stand in for the file, which is then not read at all.
    const QStringList edited{"edited", "", "lines"};
    t = readSourceText(home.file(QStringLiteral("gone.txt")), &edited, QString(), &err, &web);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->lines, (QStringList{"edited", "lines"}));
    // web held the failure from /missing until this call, so this also shows that it is reset when
    // no page is asked for.
    EXPECT_TRUE(web.ok());

    // A file that cannot be read stops before any request.
    const int before = server.requests();
    EXPECT_FALSE(readSourceText(home.file(QStringLiteral("gone.txt")), nullptr, server.url("/page"), &err, &web));
    EXPECT_TRUE(err.contains(QLatin1String("gone.txt")));
    EXPECT_EQ(server.requests(), before);
}
