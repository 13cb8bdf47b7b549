#pragma once

#include <QString>

// The program's title (message boxes, the about box, the character's menu)
// and the version that the about box shows and that VERSION requests get.
inline const QString AppTitle = QStringLiteral("Tambleエージェント for RINKLE");
inline const QString AppVersion = QStringLiteral("1.1R");
