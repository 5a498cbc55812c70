# tovarin_checked_program(<target> [QT]): a program that links the core's checked copy, with the
# sanitizers' settings built in (Tests/Support/SanitizerDefaults.cpp), so that a memory fault, an
# undefined operation or (but for a Qt program) a leak ends its run with a stack however it is started.
# A Qt program keeps its fonts, styles and plug-ins to the end of the process by design: leaks are not
# looked for there.
function(tovarin_checked_program target)
  cmake_parse_arguments(arg "QT" "" "" ${ARGN})
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests/Support/SanitizerDefaults.cpp)
  if(arg_QT)
    target_compile_definitions(${target} PRIVATE TOVARIN_LOOK_FOR_LEAKS=0)
  endif()
endfunction()

# tovarin_core_program(<target> [QT]): a program that links the core. In the test build the core is its
# checked copy (TOVARIN_ONE_CORE) and the program gets the settings above; elsewhere nothing changes.
function(tovarin_core_program target)
  if(TOVARIN_ONE_CORE)
    tovarin_checked_program(${target} ${ARGN})
  endif()
endfunction()
