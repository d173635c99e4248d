#pragma once
// The writers inside the vector module (see output/VectorModule.h).

#include <QString>
#include <QStringList>

namespace gm {

struct ExportSource;

bool drawMetafile(const ExportSource &source, const QString &path, QString *errorMessage);
bool drawPdfTiles(const ExportSource &source, const QString &path, QString *errorMessage, QStringList *pageErrors);

} // namespace gm
