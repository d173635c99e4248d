// Makes the program's HTML manual from the user guide of README.md: the
// sections from "What it does" up to the developer guide, as one page with
// its pictures beside it. The build runs it:
//   gm-make-manual README.md SOURCE_ROOT OUT_FOLDER
// writes OUT_FOLDER/index.html and OUT_FOLDER/images/<picture> for every
// picture the guide shows. Only the Markdown the README uses is understood:
// headings, paragraphs, lists, fenced code, tables, pictures, links, inline
// code, bold and emphasis.

#include "base/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace {

// Double quotes are escaped along with <, > and &, so the result can also stand inside a quoted
// attribute.
QString escaped(const QString &s) { return s.toHtmlEscaped(); }

// Inline Markdown of one line or table cell: `code`, **bold**, pictures and links.
QString inlineHtml(const QString &text, QStringList *pictures)
{
    QString out;
    int i = 0;
    // Each pass consumes either a whole construct or one character, so the loop always moves on. A
    // marker without its partner falls through the tests and is written as plain text.
    while (i < text.size()) {
        // Code is tested first and its content is only escaped, so asterisks and brackets between
        // backticks stay as they are.
        if (text.at(i) == QLatin1Char('`')) {
            const int end = text.indexOf(QLatin1Char('`'), i + 1);
            if (end > i) {
                out += QStringLiteral("<code>") + escaped(text.mid(i + 1, end - i - 1)) + QStringLiteral("</code>");
                i = end + 1;
                continue;
            }
        }
        // Tested before the single asterisk, which would otherwise meet the first half of the
        // pair. In "a **b** c" the pair is found at 2 and its partner at 5, "b" is converted by a
        // nested call, and reading goes on at 7.
        if (text.mid(i, 2) == QLatin1String("**")) {
            const int end = text.indexOf(QLatin1String("**"), i + 2);
            if (end > i) {
                out += QStringLiteral("<strong>") + inlineHtml(text.mid(i + 2, end - i - 2), pictures)
                       + QStringLiteral("</strong>");
                i = end + 2;
                continue;
            }
        }
        // An asterisk before a space is no marker, so "2 * 3" keeps it. At least one character
        // must stand between the two asterisks.
        if (text.at(i) == QLatin1Char('*') && i + 1 < text.size() && !text.at(i + 1).isSpace()) {
            const int end = text.indexOf(QLatin1Char('*'), i + 1);
            if (end > i + 1) {
                out += QStringLiteral("<em>") + inlineHtml(text.mid(i + 1, end - i - 1), pictures)
                       + QStringLiteral("</em>");
                i = end + 1;
                continue;
            }
        }
        // The view passed to match begins at i, so ^ accepts a link only right here and not
        // further along. The groups are the optional "!", the label and the target.
        static const QRegularExpression link(QStringLiteral("^(!?)\\[([^\\]]*)\\]\\(([^)]*)\\)"));
        const auto m = link.match(QStringView(text).mid(i));
        if (m.hasMatch()) {
            if (m.captured(1).isEmpty()) {
                // Both values go into one arg call, which fills the places in a single pass; a
                // "%2" inside the target is then not taken for a place to fill.
                out += QStringLiteral("<a href=\"%1\">%2</a>").arg(escaped(m.captured(3)), inlineHtml(m.captured(2), pictures));
            } else {
                // Pictures are copied next to the page, into images/.
                const QString name = QFileInfo(m.captured(3)).fileName();
                // The path is kept as written, for main to find the file, while the page refers to
                // the file name alone.
                pictures->append(m.captured(3));
                out += QStringLiteral("<img src=\"images/%1\" alt=\"%2\">").arg(escaped(name), escaped(m.captured(2)));
            }
            i += int(m.capturedLength());
            continue;
        }
        // This may be half of a surrogate pair; escaping leaves it alone, and the halves meet
        // again in the output.
        out += escaped(QString(text.at(i)));
        ++i;
    }
    return out;
}

// One outer bar is taken off each end before splitting, or every row would gain empty cells: "| a
// | b |" gives "a" and "b".
QStringList tableCells(const QString &line)
{
    QString row = line.trimmed();
    if (row.startsWith(QLatin1Char('|')))
        row.remove(0, 1);
    if (row.endsWith(QLatin1Char('|')))
        row.chop(1);
    QStringList cells = row.split(QLatin1Char('|'));
    for (QString &c : cells)
        c = c.trimmed();
    return cells;
}

// Goes through the lines once, gathering a paragraph or a list item until something ends it, and
// only then converts its inline Markdown, so that a link or bold text may run over a line break. A
// paragraph and a list are never open together: whatever starts one closes the other. Picture
// paths are appended to the caller's list in the order met.
QString guideHtml(const QStringList &lines, QStringList *pictures)
{
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})\\s+(.*)$"));
    static const QRegularExpression bullet(QStringLiteral("^[-*]\\s+(.*)$"));
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\s+(.*)$"));
    QString out;
    QString listTag;    // "ul" or "ol" while a list is open
    QString item;       // the list item being gathered
    QStringList para;   // the paragraph being gathered
    auto endParagraph = [&] {
        if (para.isEmpty())
            return;
        const QString text = para.join(QLatin1Char(' '));
        // A picture that begins a paragraph of a single line becomes a figure.
        if (para.size() == 1 && text.startsWith(QLatin1String("![")))
            out += QStringLiteral("<figure>%1</figure>\n").arg(inlineHtml(text, pictures));
        else
            out += QStringLiteral("<p>%1</p>\n").arg(inlineHtml(text, pictures));
        para.clear();
    };
    auto endItem = [&] {
        // Null means that no item is being gathered, so a second call writes nothing.
        if (!item.isNull())
            out += QStringLiteral("<li>%1</li>\n").arg(inlineHtml(item, pictures));
        item = QString();
    };
    auto endList = [&] {
        // The last item must be written before the closing tag. With no list open the whole call
        // does nothing, so callers need not check.
        endItem();
        if (!listTag.isEmpty())
            out += QStringLiteral("</%1>\n").arg(listTag);
        listTag.clear();
    };
    for (int n = 0; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("```"))) {
            endParagraph();
            endList();
            QStringList code;
            // Stops on the closing fence, which the outer loop then steps over. Without a closing
            // fence, the rest of the guide becomes code.
            for (++n; n < lines.size() && !lines.at(n).trimmed().startsWith(QLatin1String("```")); ++n)
                code << lines.at(n);
            out += QStringLiteral("<pre><code>%1</code></pre>\n").arg(escaped(code.join(QLatin1Char('\n'))));
            continue;
        }
        if (trimmed.isEmpty()) {
            endParagraph();
            // A blank line inside a list ends it unless the list goes on.
            if (!listTag.isEmpty()) {
                // Looks past further blank lines: "- a", blank, "- b" stays one list. At the end
                // of the input the line is empty, matches neither kind and ends the list.
                int next = n + 1;
                while (next < lines.size() && lines.at(next).trimmed().isEmpty())
                    ++next;
                const QString following = next < lines.size() ? lines.at(next) : QString();
                if (!bullet.match(following).hasMatch() && !numbered.match(following).hasMatch())
                    endList();
            }
            continue;
        }
        if (const auto h = heading.match(line); h.hasMatch()) {
            endParagraph();
            endList();
            const int level = int(h.captured(1).size());
            out += QStringLiteral("<h%1>%2</h%1>\n").arg(level).arg(inlineHtml(h.captured(2), pictures));
            continue;
        }
        if (trimmed.startsWith(QLatin1Char('|'))) {
            endParagraph();
            endList();
            out += QStringLiteral("<table>\n");
            bool head = true;
            for (; n < lines.size() && lines.at(n).trimmed().startsWith(QLatin1Char('|')); ++n) {
                const QStringList cells = tableCells(lines.at(n));
                // The row of dashes is not printed; it switches the cells from th to td for the
                // rows below it.
                if (cells.value(0).startsWith(QLatin1String("---"))) {
                    head = false;
                    continue;
                }
                out += QStringLiteral("<tr>");
                for (const QString &c : cells)
                    out += QStringLiteral("<%1>%2</%1>").arg(head ? QStringLiteral("th") : QStringLiteral("td"),
                                                            inlineHtml(c, pictures));
                out += QStringLiteral("</tr>\n");
            }
            // The inner loop stopped on the first line after the table, and the outer loop's ++n
            // would skip that line.
            --n;
            out += QStringLiteral("</table>\n");
            continue;
        }
        // The untrimmed line is matched, so an indented marker starts no item. A bullet also needs
        // a space after it, which leaves "**Note**" at the start of a line to the paragraphs.
        const auto b = bullet.match(line);
        const auto o = numbered.match(line);
        if (b.hasMatch() || o.hasMatch()) {
            endParagraph();
            const QString tag = b.hasMatch() ? QStringLiteral("ul") : QStringLiteral("ol");
            // A change between bullets and numbers closes the old list and opens another.
            if (listTag != tag) {
                endList();
                out += QStringLiteral("<%1>\n").arg(tag);
                listTag = tag;
            }
            endItem();
            item = (b.hasMatch() ? b : o).captured(1);
            continue;
        }
        // Inside a list, an indented line continues the current item; one without indent closes
        // the list below and starts a paragraph.
        if (!listTag.isEmpty() && line.startsWith(QLatin1Char(' '))) {
            item += QLatin1Char(' ') + trimmed;
            continue;
        }
        endList();
        para << trimmed;
    }
    // The input may end without a blank line, so what is still being gathered is written here.
    endParagraph();
    endList();
    return out;
}

const char *const kStyle = R"(body { font-family: "DejaVu Sans", "Liberation Sans", sans-serif; max-width: 52em;
  margin: 2em auto; padding: 0 1em; line-height: 1.5; color: #1d2733; }
h1 { color: #2b4c6f; border-bottom: 2px solid #2b4c6f; }
h2 { color: #2b4c6f; margin-top: 2em; }
code { background: #eef2f6; padding: 0 .2em; }
pre { background: #eef2f6; padding: .6em; overflow-x: auto; }
pre code { padding: 0; }
table { border-collapse: collapse; }
th, td { border: 1px solid #c5ced8; padding: .3em .6em; vertical-align: top; }
img { max-width: 100%; }
figure { margin: 1em 0; })";

} // namespace

// Returns 2 for a wrong number of arguments and 1 when reading or writing fails, so that the
// calling build can stop.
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
    for (int n = 0; n < all.size(); ++n) {
        // The end heading counts only after the start was found. Without it, last stays at the
        // number of lines and the guide runs to the end of the file.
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
    QStringList pictures;
    // This call also fills the picture list, so it must come before the copying below.
    const QString body = guideHtml(all.mid(first, last - first), &pictures);
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                        "<title>Glyphmesh 7 manual</title>\n<style>\n%1\n</style>\n</head>\n<body>\n"
                                        "<h1>Glyphmesh 7 manual</h1>\n%2</body>\n</html>\n")
                             .arg(QString::fromLatin1(kStyle), body);

    const QDir source(args.at(2));
    const QString outFolder = args.at(3);
    if (!QDir().mkpath(outFolder + QStringLiteral("/images"))) {
        std::fprintf(stderr, "gm-make-manual: cannot create %s/images\n", qPrintable(outFolder));
        return 1;
    }
    QString error;
    for (const QString &picture : pictures) {
        // Paths are taken relative to SOURCE_ROOT, not to the folder of the README.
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
    // Written last, so a failed picture leaves no new page that refers to it.
    if (!gm::writeFileAtomically(outFolder + QStringLiteral("/index.html"), html.toUtf8(), &error)) {
        std::fprintf(stderr, "gm-make-manual: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
