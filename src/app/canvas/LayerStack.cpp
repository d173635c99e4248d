/*
 * Keeps a stack of premultiplied images of one size and blends the visible ones over a background
 * colour. The first layer added to an empty stack fixes that size; later pictures pass through
 * fitted(), and resize() rebuilds the layers together. Undo states refer to layers by index and
 * hold pictures of the stack's size, so removing layers or resizing has to prune the undo list
 * too. Layer setters throw on a bad index through at(), while setCurrent() ignores one.
 */
#include "app/canvas/LayerStack.h"

#include "core/PictureMemory.h"

#include <QPainter>

#include <algorithm>

namespace gm::app {

void LayerStack::clear()
{
    m_layers.clear();
    m_undo.clear();
    m_size = {};
    m_current = 0;
}

int LayerStack::addLayer(QSize size, const QColor &fill)
{
    // The size has to be set before the allocation, which uses it. Negative sides become 0.
    if (m_layers.empty())
        m_size = size.expandedTo(QSize(0, 0));
    CanvasLayer layer;
    layer.image = allocateImage(m_size, QImage::Format_ARGB32_Premultiplied, nullptr, PictureKind::Result);
    layer.image.fill(fill);
    m_layers.push_back(std::move(layer));
    return count() - 1;
}

int LayerStack::addLayer(const QImage &picture)
{
    // Set before fitted() reads it, so that the first picture is neither cut nor padded.
    if (m_layers.empty())
        m_size = picture.size();
    CanvasLayer layer;
    layer.image = fitted(picture);
    m_layers.push_back(std::move(layer));
    return count() - 1;
}

void LayerStack::removeLayersFrom(int index)
{
    // A negative index removes the whole stack.
    index = std::max(index, 0);
    if (index < count())
        m_layers.erase(m_layers.begin() + index, m_layers.end());
    // A state of a removed layer could otherwise be put into a new layer that later gets the same
    // index. Removing from 2 keeps the states of layers 0 and 1.
    std::erase_if(m_undo, [index](const UndoState &u) { return u.layer >= index; });
    // The inner max keeps the upper bound at 0 for an empty stack, since clamp needs bounds in
    // order.
    m_current = std::clamp(m_current, 0, std::max(0, count() - 1));
    if (m_layers.empty())
        m_size = {};
}

void LayerStack::resize(QSize size, const QColor &fill)
{
    size = size.expandedTo(QSize(0, 0));
    if (size == m_size)
        return;
    for (CanvasLayer &layer : m_layers) {
        QImage grown = allocateImage(size, QImage::Format_ARGB32_Premultiplied, nullptr, PictureKind::Result);
        grown.fill(fill);
        QPainter p(&grown);
        // Source mode copies alpha as it is; blending would let the fill colour show through
        // transparent parts of the old content.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, layer.image);
        p.end();
        layer.image = std::move(grown);
    }
    m_size = size;
    // Saved states of the old size would come back at the wrong size.
    m_undo.clear();
}

// Brings a picture to the stack's format and size. In a 100 x 80 stack, a 60 x 90 picture loses
// its bottom 10 rows and gets 40 white columns at the right.
QImage LayerStack::fitted(const QImage &picture) const
{
    QImage converted = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (converted.size() == m_size)
        return converted;
    QImage out = allocateImage(m_size, QImage::Format_ARGB32_Premultiplied, nullptr, PictureKind::Result);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, converted);
    return out;
}

void LayerStack::setImage(int index, const QImage &picture) { m_layers.at(size_t(index)).image = fitted(picture); }

void LayerStack::fill(int index, const QColor &colour) { m_layers.at(size_t(index)).image.fill(colour); }

void LayerStack::setOpacity(int index, int opacity) { m_layers.at(size_t(index)).opacity = std::clamp(opacity, 0, 255); }

void LayerStack::setVisible(int index, bool visible) { m_layers.at(size_t(index)).visible = visible; }

void LayerStack::setDarken(int index, bool darken) { m_layers.at(size_t(index)).darken = darken; }

void LayerStack::setCurrent(int index)
{
    if (index >= 0 && index < count())
        m_current = index;
}

void LayerStack::saveUndoState()
{
    if (m_current < 0 || m_current >= count())
        return;
    // The list runs from oldest to newest: the front is dropped, and undo() takes the back.
    if (int(m_undo.size()) >= kUndoLimit)
        m_undo.erase(m_undo.begin());
    // QImage shares its data until the layer is drawn on, so a state costs
    // memory only once the layer changes.
    m_undo.push_back({m_current, m_layers[size_t(m_current)].image});
}

bool LayerStack::undo()
{
    if (m_undo.empty())
        return false;
    // Moved out first, because clearing the list would destroy it. The list is emptied even when
    // the state no longer fits and false is returned.
    UndoState last = std::move(m_undo.back());
    m_undo.clear();
    if (last.layer < 0 || last.layer >= count() || last.image.size() != m_size)
        return false;
    m_layers[size_t(last.layer)].image = std::move(last.image);
    return true;
}

QImage LayerStack::composite(const QColor &under) const
{
    QImage out = allocateImage(m_size, QImage::Format_ARGB32_Premultiplied, nullptr, PictureKind::Result);
    compositeInto(out, QRect(QPoint(0, 0), m_size), under);
    return out.convertToFormat(QImage::Format_RGB32);
}

void LayerStack::compositeInto(QImage &target, const QRect &area, const QColor &under) const
{
    // An empty area means the whole stack, but one lying fully outside ends up empty and draws
    // nothing. In a 100 x 80 stack, a 20 x 20 area at (90, 70) is cut to 10 x 10.
    const QRect r = (area.isEmpty() ? QRect(QPoint(0, 0), m_size) : area) & QRect(QPoint(0, 0), m_size)
                    & target.rect();
    if (r.isEmpty())
        return;
    QPainter p(&target);
    // Source mode wipes what the target held, so redrawing an area doesn't pile translucent layers
    // onto their earlier result.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(r, under);
    for (const CanvasLayer &layer : m_layers) {
        if (!layer.visible || layer.opacity <= 0)
            continue;
        p.setOpacity(layer.opacity / 255.0);
        p.setCompositionMode(layer.darken ? QPainter::CompositionMode_Darken : QPainter::CompositionMode_SourceOver);
        // Target and layers share coordinates, so the same rectangle serves both.
        p.drawImage(r.topLeft(), layer.image, r);
    }
}

} // namespace gm::app
