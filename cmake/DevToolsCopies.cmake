# The application is built in two copies from one set of object files: with the developer tools
# (Sources/Corvane/Dev) and without them, as a packager may ship it. Only the files that read the
# tools' switch (TOVARIN_DEV_TOOLS, or the probe header that reads it) are compiled once for each copy;
# every other file is compiled once for both, and builds without the switch on its command line, so
# that a file which starts reading it without being listed here fails to compile (Probe/DevProbe.h)
# instead of reading 0 in silence.

# tovarin_switch_readers(<out-var> <headers that read the switch>... SOURCES <files>...): the .cpp files
# among SOURCES that mention the switch or include one of the headers.
function(tovarin_switch_readers out)
  cmake_parse_arguments(SR "" "" "SOURCES" ${ARGN})
  set(pattern "TOVARIN_DEV_TOOLS")
  foreach(header ${SR_UNPARSED_ARGUMENTS})
    string(REPLACE "." "\\." header "${header}")
    string(APPEND pattern "|${header}\"")
  endforeach()
  set(readers)
  foreach(file ${SR_SOURCES})
    if(file MATCHES "\\.cpp$")
      file(STRINGS ${file} hits REGEX "${pattern}" LIMIT_COUNT 1)
      if(hits)
        list(APPEND readers ${file})
      endif()
    endif()
  endforeach()
  set(${out} ${readers} PARENT_SCOPE)
endfunction()
