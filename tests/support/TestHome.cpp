#include "support/TestHome.h"

#include <QDir>

namespace gmtest {

TestHome::TestHome()
    : m_previous(qgetenv("GLYPHMESH_HOME"))
{
    qputenv("GLYPHMESH_HOME", m_dir.path().toUtf8());
}

TestHome::~TestHome()
{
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

} // namespace gmtest
