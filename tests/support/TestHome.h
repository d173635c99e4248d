#pragma once
// A private GLYPHMESH_HOME for one test: a fresh temporary folder that every
// program folder lives under, removed again when the test ends.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace gmtest {

class TestHome
{
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// A file below tests/data.
QString dataFile(const QString &relative);
// A program of this build (bin/glyphmesh-cli ...).
QString binFile(const QString &name);

// The whole file, or nothing when it cannot be opened.
QByteArray readFile(const QString &path);
// Replaces the file with the bytes, creating its folder first; false unless
// every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace gmtest
