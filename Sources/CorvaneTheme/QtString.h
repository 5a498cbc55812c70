#pragma once
// The core speaks UTF-8 std::string and the screens QString; q() is the one crossing between them.

#include <QString>
#include <string>
#include <string_view>

namespace corvane {

inline QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline QString q(const std::string& s) { return q(std::string_view(s)); }
inline QString q(const char* s) { return q(std::string_view(s)); }

}  // namespace corvane
