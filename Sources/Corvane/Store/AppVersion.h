#pragma once
// The application's version, the project's own ("0.1.0"): the sidebar's card shows it, the updater
// compares releases with it.

#include <QString>

namespace corvane {

QString appVersion();

}  // namespace corvane
