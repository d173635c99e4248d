#pragma once
// The zoom arithmetic the picture viewers share: where a picture shown at a
// scale lies in a scroll area, the scale that fits it, the scroll ranges, and
// keeping one picture point under the view's centre while the scale changes.
#include <QAbstractScrollArea>
#include <QPointF>
#include <QScrollBar>
#include <QSize>

#include <algorithm>
#include <cmath>

namespace gm::app::zoom {

// The view position of the picture's top-left corner: centred along a side
// that fits in the view, scrolled along one that does not.
inline QPointF imageOrigin(const QAbstractScrollArea &area, QSize picture, double scale)
{
    const double w = picture.width() * scale;
    const double h = picture.height() * scale;
    const QSize vs = area.viewport()->size();
    const double x = w < vs.width() ? (vs.width() - w) / 2.0 : -area.horizontalScrollBar()->value();
    const double y = h < vs.height() ? (vs.height() - h) / 2.0 : -area.verticalScrollBar()->value();
    return {x, y};
}

// The scale at which the picture fills `room` (the viewport without scroll
// bars), times `factor`; 0 without a picture.
inline double fitScale(QSize picture, QSize room, double factor)
{
    if (picture.width() < 1 || picture.height() < 1)
        return 0.0;
    return factor * std::min(double(room.width()) / picture.width(), double(room.height()) / picture.height());
}

// Scroll ranges and page steps for the picture at that scale.
inline void updateScrollBars(QAbstractScrollArea &area, QSize picture, double scale)
{
    const QSize vs = area.viewport()->size();
    const int w = int(std::ceil(picture.width() * scale));
    const int h = int(std::ceil(picture.height() * scale));
    area.horizontalScrollBar()->setRange(0, std::max(0, w - vs.width()));
    area.verticalScrollBar()->setRange(0, std::max(0, h - vs.height()));
    area.horizontalScrollBar()->setPageStep(vs.width());
    area.verticalScrollBar()->setPageStep(vs.height());
}

// Scrolls so that picture point `anchor` (in picture pixels) lies under view
// point `centre` at the given scale.
inline void scrollAnchorTo(QAbstractScrollArea &area, QPointF anchor, QPointF centre, double scale)
{
    area.horizontalScrollBar()->setValue(int(std::lround(anchor.x() * scale - centre.x())));
    area.verticalScrollBar()->setValue(int(std::lround(anchor.y() * scale - centre.y())));
}

} // namespace gm::app::zoom
