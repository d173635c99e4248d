#include "core/RecentList.h"

#include "base/SafeFile.h"

#include "core/DiagnosticLog.h"
#include "core/IniFile.h"
#include "lang/LanguageTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace gm {

namespace {

const QString kFiles = QStringLiteral("Files");

bool writeBytes(const QString &path, const QByteArray &bytes, QString *errorMessage)
{
    // A start that finds the file as it would write it leaves it alone: no
    // write and no sync on the way to the first window.
    {
        QFile existing(path);
        if (existing.size() == bytes.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
            return true;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (errorMessage)
            *errorMessage = langMessage(115).arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return writeFileAtomically(path, bytes, errorMessage);
}

// A six-pointed star of three crossing bars with small side branches.
void drawSnowflake(QPainter &p, QPointF centre, qreal radius, const QColor &colour)
{
    p.save();
    p.translate(centre);
    QPen pen(colour, radius * 0.14, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.rotate(i * 60.0);
        p.drawLine(QPointF(0, 0), QPointF(0, -radius));
        const qreal b = radius * 0.55;
        p.drawLine(QPointF(0, -b), QPointF(radius * 0.25, -b - radius * 0.25));
        p.drawLine(QPointF(0, -b), QPointF(-radius * 0.25, -b - radius * 0.25));
        p.restore();
    }
    p.restore();
}

} // namespace

QString RecentList::key(int number) const
{
    return (m_kind == RecentKind::Pictures ? QStringLiteral("SourceFile_%1") : QStringLiteral("TextFile_%1"))
        .arg(number);
}

QString RecentList::fallbackName() const
{
    return m_kind == RecentKind::Pictures ? QStringLiteral("Glyphmesh_E.jpg") : QStringLiteral("Verbaloom_E.txt");
}

QString RecentList::menuCaption(int index) const
{
    return QStringLiteral("%1.  %2").arg(index + 1).arg(QFileInfo(m_entries.value(index)).fileName());
}

bool RecentList::fill(const QString &settingsPath, const QString &workFolder, QString *errorMessage)
{
    m_settingsPath = settingsPath;
    m_entries.clear();
    m_usesFallback = false;

    IniFile ini;
    const bool loaded = ini.load(settingsPath, nullptr);
    bool changed = false;
    for (int i = 1; i <= kMaxRecentFiles; ++i) {
        const auto path = ini.value(kFiles, key(i));
        if (!path)
            continue;
        const QFileInfo info(*path);
        if (!path->isEmpty() && info.exists() && info.isFile()) {
            if (!m_entries.contains(*path))
                m_entries << *path;
        } else {
            ini.remove(kFiles, key(i));
            changed = true;
        }
    }
    // Settings write errors are not the user's concern here; the stale key
    // is simply met again at the next start.
    if (loaded && changed)
        ini.save(settingsPath, nullptr);

    if (m_entries.isEmpty())
        return useFallback(workFolder, errorMessage);
    m_current = m_entries.first();
    m_lastChosen = 1;
    return true;
}

bool RecentList::setCurrent(int index)
{
    if (index < 0 || index >= m_entries.size())
        return false;
    m_current = m_entries.at(index);
    m_lastChosen = index + 1;
    return true;
}

bool RecentList::useFallback(const QString &workFolder, QString *errorMessage)
{
    const QString path = workFolder + QLatin1Char('/') + fallbackName();
    if (m_kind == RecentKind::Pictures) {
        logLine(QStringLiteral("ERROR: emergency image created"));
        if (!writeEmergencyImage(path, errorMessage))
            return false;
    } else {
        logLine(QStringLiteral("ERROR: emergency text created"));
        if (!writeEmergencyText(path, errorMessage))
            return false;
    }
    m_entries.removeAll(path);
    while (m_entries.size() >= kMaxRecentFiles)
        m_entries.removeLast();
    m_entries << path;
    m_usesFallback = true;
    return setCurrent(static_cast<int>(m_entries.size()) - 1);
}

int RecentList::add(const QString &path, bool *alreadyListed, QString *errorMessage)
{
    const int existing = static_cast<int>(m_entries.indexOf(path));
    if (alreadyListed)
        *alreadyListed = existing >= 0;
    if (existing >= 0)
        return existing;
    m_entries.prepend(path);
    while (m_entries.size() > kMaxRecentFiles)
        m_entries.removeLast();
    m_current = path;
    m_lastChosen = 1;
    m_usesFallback = false;
    store(errorMessage);
    return 0;
}

bool RecentList::moveToFront(int index, QString *errorMessage)
{
    if (index < 0 || index >= m_entries.size())
        return false;
    if (index != 0)
        m_entries.move(index, 0);
    m_current = m_entries.first();
    m_lastChosen = 1;
    return store(errorMessage);
}

bool RecentList::store(QString *errorMessage) const
{
    if (m_settingsPath.isEmpty())
        return false;
    IniFile ini;
    bool missing = false;
    QString loadError;
    if (!ini.load(m_settingsPath, &loadError, &missing) && !missing) {
        if (errorMessage)
            *errorMessage = loadError;
        return false;
    }
    for (int i = 0; i < m_entries.size(); ++i)
        ini.setValue(kFiles, key(i + 1), m_entries[i]);
    return ini.save(m_settingsPath, errorMessage);
}

QImage emergencyImage()
{
    QImage img(280, 305, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    const QPointF centre(140, 180);
    const qreal r = 115;

    // Hanging loop and cap.
    p.setPen(QPen(QColor(0xC8, 0x9B, 0x3C), 6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(140, 32), 16, 16);
    QLinearGradient gold(112, 0, 168, 0);
    gold.setColorAt(0.0, QColor(0x9A, 0x6B, 0x1E));
    gold.setColorAt(0.45, QColor(0xF6, 0xD8, 0x7A));
    gold.setColorAt(1.0, QColor(0x8C, 0x5E, 0x16));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawRoundedRect(QRectF(114, 44, 52, 28), 5, 5);

    // The bauble: a deep red sphere lit from the upper left.
    QRadialGradient body(centre + QPointF(-40, -45), r * 1.35, centre + QPointF(-45, -50));
    body.setColorAt(0.0, QColor(0xFF, 0x8A, 0x80));
    body.setColorAt(0.35, QColor(0xD3, 0x1F, 0x2B));
    body.setColorAt(1.0, QColor(0x5E, 0x07, 0x10));
    p.setBrush(body);
    p.drawEllipse(centre, r, r);

    // A golden band around the middle with three snowflakes on it.
    QPainterPath sphere;
    sphere.addEllipse(centre, r, r);
    p.save();
    p.setClipPath(sphere);
    p.setBrush(gold);
    p.drawRect(QRectF(0, centre.y() - 16, 280, 32));
    p.restore();
    const QColor snow(255, 255, 255, 235);
    drawSnowflake(p, centre + QPointF(0, -62), 22, snow);
    drawSnowflake(p, centre + QPointF(-58, 48), 16, snow);
    drawSnowflake(p, centre + QPointF(58, 48), 16, snow);
    drawSnowflake(p, centre + QPointF(0, 72), 12, snow);

    // Soft highlight.
    QRadialGradient shine(centre + QPointF(-48, -52), 38);
    shine.setColorAt(0.0, QColor(255, 255, 255, 170));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawEllipse(centre + QPointF(-48, -52), 38, 38);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QStringList emergencyTextLines()
{
    QFile f(QStringLiteral(":/emergency/greetings.txt"));
    QStringList lines;
    if (f.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(f.readAll());
        for (const QString &l : text.split(QLatin1Char('\n'))) {
            QString line = l;
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (!line.trimmed().isEmpty())
                lines << line;
        }
    }
    if (lines.isEmpty())
        lines << QStringLiteral("Merry Christmas!") << QStringLiteral("Happy New Year!");
    return lines;
}

bool writeEmergencyImage(const QString &path, QString *errorMessage)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!emergencyImage().save(&buffer, "PNG")) {
        if (errorMessage)
            *errorMessage = langMessage(131);
        return false;
    }
    return writeBytes(path, bytes, errorMessage);
}

bool writeEmergencyText(const QString &path, QString *errorMessage)
{
    return writeBytes(path, (emergencyTextLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(),
                      errorMessage);
}

} // namespace gm
