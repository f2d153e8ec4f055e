#include "skin/Resources.h"

#include <QtCore/qglobal.h>

#include <mutex>

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot be used inside ours.
static void InitLexoraResources() {
    Q_INIT_RESOURCE(lexora);
}

namespace lexora::skin {

void EnsureResources() {
    static std::once_flag once;
    std::call_once(once, InitLexoraResources);
}

} // namespace lexora::skin
