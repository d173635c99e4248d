#pragma once
// "--set KEY=VALUE": a parameter named by its key (Val057) or its control
// (FontSizeBar), checked against the table's kind and range.

#include "core/ProjectParameters.h"

#include <QString>

namespace gm::cli {

bool applySetting(ProjectParameters *params, const QString &assignment, QString *error);

} // namespace gm::cli
