# Warnings for our own code only; third-party headers come in as SYSTEM includes.
add_library(tovarin_warnings INTERFACE)
target_compile_options(tovarin_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
