// Makes the program's HTML manual from the user guide of README.md: the
// sections from "What it does" up to the developer guide, as one page with
// its pictures beside it. The build runs it:
//   gm-make-manual README.md SOURCE_ROOT OUT_FOLDER
// writes OUT_FOLDER/index.html and OUT_FOLDER/images/<picture> for every
// picture the guide shows. The Markdown (GitHub's dialect: tables too) is
// turned into HTML by md4c.

#include "base/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <md4c-html.h>
#include <md4c.h>

#include <cstdio>

namespace {

// Shared by the picture search and the HTML conversion, so that both recognise the same images in
// the text.
constexpr unsigned kDialect = MD_DIALECT_GITHUB;

// The pictures the guide shows, as their paths stand in the Markdown.
QStringList picturesOf(const QByteArray &markdown)
{
    QStringList pictures;
    // Zeroing the struct also sets the members not assigned below, such as the ABI version, which
    // md4c requires to be 0.
    MD_PARSER parser = {};
    parser.flags = kDialect;
    // md4c needs a function for each of these events, even where there is nothing to do. Returning
    // 0 lets the parse go on; any other value would stop it.
    parser.enter_block = [](MD_BLOCKTYPE, void *, void *) { return 0; };
    parser.leave_block = [](MD_BLOCKTYPE, void *, void *) { return 0; };
    parser.enter_span = [](MD_SPANTYPE type, void *detail, void *user) {
        if (type == MD_SPAN_IMG) {
            const MD_ATTRIBUTE &src = static_cast<MD_SPAN_IMG_DETAIL *>(detail)->src;
            // md4c's text is not promised to end in a zero, so its size is passed along. The last
            // parameter given to md_parse() arrives here as the list to fill.
            static_cast<QStringList *>(user)->append(QString::fromUtf8(src.text, int(src.size)));
        }
        return 0;
    };
    parser.leave_span = [](MD_SPANTYPE, void *, void *) { return 0; };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR *, MD_SIZE, void *) { return 0; };
    md_parse(markdown.constData(), MD_SIZE(markdown.size()), &parser, &pictures);
    // A picture shown twice is copied once. The order of first appearance stays.
    pictures.removeDuplicates();
    return pictures;
}

QByteArray guideHtml(const QByteArray &markdown)
{
    QByteArray html;
    // md4c delivers the HTML in many small pieces, which the callback appends in order. It yields
    // the body's content alone; main() adds the page around it.
    md_html(
        markdown.constData(), MD_SIZE(markdown.size()),
        [](const MD_CHAR *text, MD_SIZE size, void *user) {
            static_cast<QByteArray *>(user)->append(text, qsizetype(size));
        },
        &html, kDialect, 0);
    return html;
}

// Read as Latin-1 when the page is put together, so keep it to plain ASCII.
const char *const kStyle = R"(body { font-family: "DejaVu Sans", "Liberation Sans", sans-serif; max-width: 52em;
  margin: 2em auto; padding: 0 1em; line-height: 1.5; color: #1d2733; }
h1 { color: #2b4c6f; border-bottom: 2px solid #2b4c6f; }
h2 { color: #2b4c6f; margin-top: 2em; }
code { background: #eef2f6; padding: 0 .2em; }
pre { background: #eef2f6; padding: .6em; overflow-x: auto; }
pre code { padding: 0; }
table { border-collapse: collapse; }
th, td { border: 1px solid #c5ced8; padding: .3em .6em; vertical-align: top; }
img { max-width: 100%; })";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: gm-make-manual README.md SOURCE_ROOT OUT_FOLDER\n");
        return 2;
    }
    QFile readme(args.at(1));
    if (!readme.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "gm-make-manual: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QStringList all = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    // The user's part of the README: from "What it does" to the developer guide.
    int first = -1, last = int(all.size());
    // The end starts out as the line count, so without a developer guide the manual runs to the
    // end of the README. A developer heading counts only once the start is found.
    for (int n = 0; n < all.size(); ++n) {
        if (all.at(n).startsWith(QLatin1String("## What it does")) && first < 0)
            first = n;
        else if (all.at(n).startsWith(QLatin1String("## Developer guide")) && first >= 0) {
            last = n;
            break;
        }
    }
    if (first < 0) {
        std::fprintf(stderr, "gm-make-manual: %s has no \"## What it does\" section\n", qPrintable(args.at(1)));
        return 1;
    }
    // The end line is left out: with the start at 10 and the developer guide at 50, 40 lines are
    // taken, 10 to 49. md4c then gets UTF-8 bytes again.
    const QByteArray guide = all.mid(first, last - first).join(QLatin1Char('\n')).toUtf8();
    const QStringList pictures = picturesOf(guide);
    // Pictures are copied next to the page, into images/.
    QString body = QString::fromUtf8(guideHtml(guide));
    // A picture at docs/shots/main.png becomes images/main.png in the page. The path is
    // HTML-escaped because the attribute in the generated page is. The copy loop below takes the
    // file name in the same way; the two must stay in step or the page's links break.
    for (const QString &picture : pictures)
        body.replace(QStringLiteral("src=\"%1\"").arg(picture.toHtmlEscaped()),
                     QStringLiteral("src=\"images/%1\"").arg(QFileInfo(picture).fileName().toHtmlEscaped()));
    // Style and body go in with a single arg() call. With two chained calls, a "%1" or "%2" in the
    // guide's own text could be replaced as well.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                        "<title>Glyphmesh 7 manual</title>\n<style>\n%1\n</style>\n</head>\n<body>\n"
                                        "<h1>Glyphmesh 7 manual</h1>\n%2</body>\n</html>\n")
                             .arg(QString::fromLatin1(kStyle), body);

    // Picture paths in the guide are taken relative to SOURCE_ROOT, not to the folder the tool
    // runs in.
    const QDir source(args.at(2));
    const QString outFolder = args.at(3);
    // Creates the output folder itself along the way, which index.html needs even when the guide
    // has no pictures.
    if (!QDir().mkpath(outFolder + QStringLiteral("/images"))) {
        std::fprintf(stderr, "gm-make-manual: cannot create %s/images\n", qPrintable(outFolder));
        return 1;
    }
    QString error;
    // Pictures come before the page, so a missing one fails the build before index.html is
    // written.
    for (const QString &picture : pictures) {
        QFile in(source.filePath(picture));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "gm-make-manual: the guide shows %s, which cannot be read\n", qPrintable(picture));
            return 1;
        }
        const QString target = outFolder + QStringLiteral("/images/") + QFileInfo(picture).fileName();
        if (!gm::writeFileAtomically(target, in.readAll(), &error)) {
            std::fprintf(stderr, "gm-make-manual: %s\n", qPrintable(error));
            return 1;
        }
    }
    if (!gm::writeFileAtomically(outFolder + QStringLiteral("/index.html"), html.toUtf8(), &error)) {
        std::fprintf(stderr, "gm-make-manual: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
