// Makes the Debian changelog of the package from CHANGELOG.md. The build runs it:
//   gm-make-changelog CHANGELOG.md PACKAGE VERSION "NAME <ADDRESS>" OUT
// Every "## VERSION (YYYY-MM-DD)" section becomes one entry, its "- " items the
// entry's changes (continuation lines joined, rewrapped to fit 80 columns). The
// newest section must be VERSION, the version being built: a version without
// its own section in CHANGELOG.md fails the build.

#include "base/SafeFile.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace {

// One heading's section in file order. It starts without items; main() refuses an entry that still
// has none when it writes the entries out.
struct Entry {
    QString version;
    QDate date;
    QStringList items;
};

// One change as "  * " and lines of at most 80 columns below it.
QString wrapped(const QString &item)
{
    // Skipping empty parts folds runs of spaces into one. Words are kept whole, so one longer than
    // a line runs past column 80.
    const QStringList words = item.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString out, line = QStringLiteral("  *");
    for (const QString &w : words) {
        // The 1 is the space before the word: a line of 75 takes a word of 4 (80 columns), while a
        // word of 5 makes 81 and moves down. A bare "*" trims to one character and a new line to
        // none, so an overlong word stays there instead of leaving an empty line above it.
        if (line.size() + 1 + w.size() > 80 && line.trimmed().size() > 1) {
            out += line + QLatin1Char('\n');
            // Three blanks plus the space added with the next word make four columns, lining the
            // text up under the first word after "  * ".
            line = QStringLiteral("   ");
        }
        line += QLatin1Char(' ') + w;
    }
    return out + line + QLatin1Char('\n');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: gm-make-changelog CHANGELOG.md PACKAGE VERSION \"NAME <ADDRESS>\" OUT\n");
        return 2;
    }
    const QString &package = args.at(2), &version = args.at(3), &maintainer = args.at(4);
    QFile in(args.at(1));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "gm-make-changelog: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    // The trailing blanks in the pattern also take the carriage return of a file with Windows line
    // ends.
    const QRegularExpression heading(QStringLiteral("^## (\\S+) \\((\\d{4}-\\d{2}-\\d{2})\\)\\s*$"));
    QList<Entry> entries;
    int lineNumber = 0;
    for (const QString &line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
        ++lineNumber;
        if (line.startsWith(QLatin1String("## "))) {
            const QRegularExpressionMatch m = heading.match(line);
            const QDate date = m.hasMatch() ? QDate::fromString(m.captured(2), Qt::ISODate) : QDate();
            // The pattern checks digits alone: a 30th of February matches it but gives an invalid
            // date and ends here too.
            if (!date.isValid()) {
                std::fprintf(stderr, "gm-make-changelog: %s:%d: a version heading is \"## VERSION (YYYY-MM-DD)\"\n",
                             qPrintable(args.at(1)), lineNumber);
                return 1;
            }
            entries.append({m.captured(1), date, {}});
        } else if (!entries.isEmpty() && line.startsWith(QLatin1String("- "))) {
            entries.last().items.append(line.mid(2).trimmed());
        } else if (!entries.isEmpty() && !entries.last().items.isEmpty() && line.startsWith(QLatin1Char(' '))
                   && !line.trimmed().isEmpty()) {
            // Blank lines don't end an item, so an indented line after one still joins it, as does
            // an indented sub-item. Unindented prose is skipped.
            entries.last().items.last() += QLatin1Char(' ') + line.trimmed();
        }
    }
    if (entries.isEmpty() || entries.first().version != version) {
        std::fprintf(stderr, "gm-make-changelog: %s has no section for version %s at its top\n",
                     qPrintable(args.at(1)), qPrintable(version));
        return 1;
    }

    QString out;
    // The C locale gives the English day and month names a Debian changelog needs, whatever the
    // system's language.
    const QLocale c = QLocale::c();
    for (const Entry &e : std::as_const(entries)) {
        if (e.items.isEmpty()) {
            std::fprintf(stderr, "gm-make-changelog: version %s lists no changes\n", qPrintable(e.version));
            return 1;
        }
        // One arg() call fills both places, so a "%2" inside the package name would not be taken
        // for a placeholder.
        out += QStringLiteral("%1 (%2) unstable; urgency=medium\n\n").arg(package, e.version);
        for (const QString &item : e.items)
            out += wrapped(item);
        // Two spaces between maintainer and date are part of the Debian format. The heading has no
        // time of day, so a fixed noon keeps the output the same from build to build.
        out += QStringLiteral("\n -- %1  %2 12:00:00 +0000\n\n")
                   .arg(maintainer, c.toString(e.date, QStringLiteral("ddd, dd MMM yyyy")));
    }
    // Drops the blank line after the last entry; the file still ends with one newline.
    out.chop(1);
    QString error;
    if (!gm::writeFileAtomically(args.at(5), out.toUtf8(), &error)) {
        std::fprintf(stderr, "gm-make-changelog: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
