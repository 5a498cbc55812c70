#include "Support/LaunchHome.h"

// Compiled into each test program on its own: the program of the copy without the developer tools
// launches that copy's application, the other the application with them.
namespace corvane::testing {

QString tovarinPath() { return QStringLiteral(TOVARIN_APP_UNDER_TEST); }

}  // namespace corvane::testing
