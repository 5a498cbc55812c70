#include "Corvane/Store/AppVersion.h"

namespace corvane {

QString appVersion() { return QStringLiteral(TOVARIN_VERSION); }

}  // namespace corvane
