#pragma once
// A test's look at a file the code under test wrote: its text, or empty when it cannot be read.

#include <QFile>
#include <QString>

namespace corvane::testing {

inline QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace corvane::testing
