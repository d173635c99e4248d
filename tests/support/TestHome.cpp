/*
 * Redirects GLYPHMESH_HOME to a temporary folder while a TestHome lives, and gives tests paths and
 * whole-file reads and writes. Nested TestHome objects must end in reverse order, as each restores
 * the value it found.
 */
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace gmtest {

TestHome::TestHome()
    : m_previous(qgetenv("GLYPHMESH_HOME"))
{
    qputenv("GLYPHMESH_HOME", m_dir.path().toUtf8());
}

TestHome::~TestHome()
{
    // This runs before m_dir is destroyed, so the variable stops naming the folder before it is
    // removed.
    qputenv("GLYPHMESH_HOME", m_previous);
}

QString dataFile(const QString &relative)
{
    return QDir(QStringLiteral(GM_TEST_DATA)).filePath(relative);
}

QString binFile(const QString &name)
{
    return QDir(QStringLiteral(GM_BIN_DIR)).filePath(name);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace gmtest
