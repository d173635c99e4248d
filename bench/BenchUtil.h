#pragma once
// Small pieces the timing tools share.

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace gmbench {

// The median wall time of `runs` calls of job, in milliseconds.
inline double medianMs(int runs, const std::function<void()> &job)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        job();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A dusk sky: dark blue top left to near white bottom right.
inline QImage skyPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter painter(&img);
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, QColor(20, 30, 90));
    sky.setColorAt(0.5, QColor(240, 200, 120));
    sky.setColorAt(1, QColor(250, 250, 250));
    painter.fillRect(img.rect(), sky);
    return img;
}

// A photograph stand-in with the detail a camera gives: a sky, soft shapes,
// hard edges and grain, so that the JPEG is as costly to decode as a photo.
inline QImage photograph(int w, int h)
{
    QImage img = skyPicture(w, h).convertToFormat(QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        const double x = std::fmod(i * 733.0, w), y = std::fmod(i * 389.0, h), r = 60 + std::fmod(i * 97.0, 300);
        QRadialGradient g(x, y, r);
        g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 230));
        g.setColorAt(1, QColor::fromHsv((i * 37 + 90) % 360, 200, 40, 0));
        p.setBrush(g);
        p.setPen(QPen(QColor(20, 20, 20), 3));
        p.drawEllipse(QPointF(x, y), r, r * 0.7);
    }
    p.end();
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                          std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return img;
}

// The load average of the last 1, 5 and 15 minutes, as the kernel tells it.
inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readLine()).section(QLatin1Char(' '), 0, 2);
}

// The q-th quantile (0..1) of the times by nearest rank; 0 for none.
inline double percentile(std::vector<double> times, double q)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    const size_t rank = size_t(std::ceil(q * times.size()));
    return times[std::clamp<size_t>(rank, 1, times.size()) - 1];
}

// The whole number after `name` in the arguments, or `fallback`.
inline int argValue(const QStringList &args, const char *name, int fallback)
{
    const int i = args.indexOf(QLatin1String(name));
    return (i >= 0 && i + 1 < args.size()) ? args[i + 1].toInt() : fallback;
}

} // namespace gmbench
