/*
 * Returns the version and build number fixed at compile time by two macros.
 */
#include "Corvane/Store/AppVersion.h"

namespace corvane {

QString appVersion() { return QStringLiteral(TOVARIN_VERSION); }

int64_t appBuild() { return TOVARIN_BUILD; }

}  // namespace corvane
