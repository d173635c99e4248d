/*
 * Makes icons whose picture is drawn only when first needed. lazyIcon() wraps a making function in
 * an icon engine; drawnIcon() and letterIcon() give it functions that paint a transparent square
 * pixmap. The engine keeps the finished icon in a record its clones share, so copies of an icon do
 * not draw it again.
 */
#include "app/ui/DrawnIcons.h"

#include <QIconEngine>
#include <QPainter>

#include <memory>
#include <optional>

namespace gm::app {

namespace {

class LazyIconEngine : public QIconEngine
{
public:
    // `icon` stays empty until the first use; an invalid `size` means the size is unknown until
    // then.
    struct Made {
        QSize size;
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };
    explicit LazyIconEngine(std::shared_ptr<Made> made)
        : m_made(std::move(made))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // A picture of a known size is only made smaller to fit, as a
        // pixmap icon would be.
        if (!m_made->icon && m_made->size.isValid()) {
            // Answered without drawing. A 32 x 32 picture gives 32 x 32 when asked for 48 x 48,
            // and 16 x 16 when asked for 48 x 16.
            const QSize own = m_made->size;
            return own.width() <= size.width() && own.height() <= size.height()
                       ? own
                       : own.scaled(size, Qt::KeepAspectRatio);
        }
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        if (!m_made->icon && m_made->size.isValid())
            return {m_made->size};
        return icon().availableSizes(mode, state);
    }
    // Answers without drawing, so it stays false even if `make` returns a null icon.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("gm-lazy"); }
    QIconEngine *clone() const override { return new LazyIconEngine(m_made); }

private:
    // Every request that needs the real picture comes through here; the first one runs `make`,
    // which must not be empty.
    const QIcon &icon()
    {
        if (!m_made->icon)
            m_made->icon = m_made->make();
        return *m_made->icon;
    }

    std::shared_ptr<Made> m_made;
};

} // namespace

QPixmap drawnPixmap(int side, const std::function<void(QPainter &)> &paint)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    return pm;
}

QPixmap letterPixmap(int side, int pixelSize, const std::function<void(QPainter &)> &paint)
{
    return drawnPixmap(side, [&](QPainter &p) {
        // The font is set before `paint` runs, so `paint` may still change it.
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(pixelSize);
        p.setFont(f);
        paint(p);
    });
}

QIcon lazyIcon(QSize size, std::function<QIcon()> make)
{
    auto made = std::make_shared<LazyIconEngine::Made>();
    made->size = size;
    made->make = std::move(make);
    return QIcon(new LazyIconEngine(std::move(made)));
}

QIcon drawnIcon(int side, std::function<void(QPainter &)> paint)
{
    // `paint` is kept by value and runs later, possibly long after this call: whatever it refers
    // to must live as long as the icon.
    return lazyIcon(QSize(side, side), [side, paint = std::move(paint)] { return QIcon(drawnPixmap(side, paint)); });
}

QIcon letterIcon(int side, int pixelSize, std::function<void(QPainter &)> paint)
{
    return lazyIcon(QSize(side, side), [side, pixelSize, paint = std::move(paint)] {
        return QIcon(letterPixmap(side, pixelSize, paint));
    });
}

} // namespace gm::app
