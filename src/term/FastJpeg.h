#pragma once
// A JPEG file decoded straight to the few pixels terminal art needs: the
// decoder's own reduction (1/2, 1/4, 1/8) and its fast transform, without
// the image plug-ins. Only for a plain file the general loader would show
// the same way (no orientation tag that turns it); anything else is left
// to that loader.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace gm::term {

// The picture at `path` reduced as far as keeps both sides at least
// `enough` (Format_RGB32), with the size the file holds in *fileSize; or
// nullopt when the file is not such a JPEG or cannot be read this way (a
// damaged or cut-short file among them: the loader says what is wrong).
std::optional<QImage> decodeJpegReduced(const QString &path, const std::function<QSize(QSize)> &enough,
                                        QSize *fileSize);

} // namespace gm::term
