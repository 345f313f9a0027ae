/*
 * Gives the program's folder by asking Qt's running application object.
 */
#include "services.h"

#include <QCoreApplication>

namespace pelora::platform {

QString RunningProgramLocation::programFolder() { return QCoreApplication::applicationDirPath(); }

}  // namespace pelora::platform
