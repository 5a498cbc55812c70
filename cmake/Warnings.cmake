# Warnings for our own code only; third-party headers come in as SYSTEM includes.
add_library(tovarin_warnings INTERFACE)
target_compile_options(tovarin_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# Clang checks the locks the headers name (Util/ThreadSafety.h) at compile time.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(tovarin_warnings INTERFACE -Wthread-safety)
endif()
