#pragma once
// The core speaks UTF-8 std::string and the screens QString; q() is the one crossing between them.

#include <QString>
#include <string>

namespace corvane {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace corvane
