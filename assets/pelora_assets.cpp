#include "pelora_assets.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE declares a function, so it must be used outside any namespace.
void peloraInitAssets() { Q_INIT_RESOURCE(pelora_images); }
