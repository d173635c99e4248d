#pragma once
// Small pieces the timing tools share.

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>

#include <algorithm>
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

// The whole number after `name` in the arguments, or `fallback`.
inline int argValue(const QStringList &args, const char *name, int fallback)
{
    const int i = args.indexOf(QLatin1String(name));
    return (i >= 0 && i + 1 < args.size()) ? args[i + 1].toInt() : fallback;
}

} // namespace gmbench
