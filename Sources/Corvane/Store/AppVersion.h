#pragma once
// The application's version, the project's own ("0.1.0"): the sidebar's card shows it, the updater
// compares releases with it.

#include <QString>
#include <cstdint>

namespace corvane {

QString appVersion();
// The build number, which orders releases of one version; the updater reads an install's own from
// its release.json and this one only for a copy that is not an install.
int64_t appBuild();

}  // namespace corvane
