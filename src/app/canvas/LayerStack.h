#pragma once
// The pictures of a layered canvas, apart from the widget that shows them:
// layers of one size drawn bottom to top, each with an opacity, a visibility
// and a "darken" mode (the smaller of layer and below per channel), a current
// layer, and an undo list of up to ten saved states.
//
// Undo goes back one step only: it restores the last saved state and empties
// the list, so a second undo does nothing until a state is saved again.

#include <QColor>
#include <QImage>
#include <QRect>

#include <vector>

namespace gm::app {

struct CanvasLayer {
    QImage image;        // ARGB32 (premultiplied for drawing speed)
    int opacity = 255;   // 0 transparent .. 255 opaque
    bool visible = true;
    bool darken = false; // drawn as the minimum of layer and what lies below
};

class LayerStack
{
public:
    static constexpr int kUndoLimit = 10;

    // The layers' common size (0 x 0 while there is none).
    QSize size() const { return m_size; }
    int count() const { return int(m_layers.size()); }
    bool isEmpty() const { return m_layers.empty(); }

    // Removes every layer and the undo list.
    void clear();
    // Adds a layer of `size` filled with `fill` on top and returns its index.
    // The first layer sets the size; a later one of another size is made at
    // the stack's size.
    int addLayer(QSize size, const QColor &fill);
    // Adds a layer holding `picture` (converted, cut or padded with white to
    // the stack's size; the first layer takes the picture's size).
    int addLayer(const QImage &picture);
    // Removes the layers from `index` up.
    void removeLayersFrom(int index);
    // Every layer to `size`: content kept at the top left, new area `fill`.
    void resize(QSize size, const QColor &fill);

    const CanvasLayer &layer(int index) const { return m_layers.at(size_t(index)); }
    // The picture of a layer to draw into (call the canvas's refresh after).
    QImage &image(int index) { return m_layers.at(size_t(index)).image; }
    // Replaces a layer's picture (converted, cut or padded with white).
    void setImage(int index, const QImage &picture);
    void fill(int index, const QColor &colour);

    void setOpacity(int index, int opacity);
    void setVisible(int index, bool visible);
    void setDarken(int index, bool darken);

    int current() const { return m_current; }
    void setCurrent(int index);

    // Saves the current layer's picture on the undo list (the oldest goes
    // when there are ten).
    void saveUndoState();
    // Puts the last saved picture back into the layer it came from and
    // empties the list; false when the list was empty.
    bool undo();
    int undoCount() const { return int(m_undo.size()); }
    void clearUndo() { m_undo.clear(); }

    // The layers drawn together over `under` (the colour behind a picture
    // that is not opaque), opaque RGB32; `area` limits the work (all when
    // empty).
    QImage composite(const QColor &under = Qt::white) const;
    void compositeInto(QImage &target, const QRect &area, const QColor &under = Qt::white) const;

private:
    QImage fitted(const QImage &picture) const;

    struct UndoState {
        int layer;
        QImage image;
    };
    QSize m_size;
    std::vector<CanvasLayer> m_layers;
    std::vector<UndoState> m_undo;
    int m_current = 0;
};

} // namespace gm::app
