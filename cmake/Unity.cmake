# Unity builds of the test build. At -O0 most of a file's compile is reading the headers it shares with
# its neighbours, even with the precompiled ones, and a cold build on two cores has to stay well inside
# half an hour: the test build (CMAKE_BUILD_TYPE Test) compiles the named targets' files in batches of
# TOVARIN_UNITY_BATCH, one compile each. The optimised builds compile file by file as before, so every
# file still builds on its own. The files of a batch share one translation unit: a file's own helpers
# live in its anonymous namespace under names that say what they are, and a file that must stand alone
# says why beside its SKIP_UNITY_BUILD_INCLUSION. CMake already leaves out the files with flags of their
# own (COMPILE_DEFINITIONS and the like) and AUTOMOC's generated files.
option(TOVARIN_UNITY "Compile the test build's targets in batches (unity build)" ON)
set(TOVARIN_UNITY_BATCH 8 CACHE STRING "Files in one batch of a unity build")

# tovarin_unity(targets...): batches the targets' files in the test build; targets this build does not
# define are passed over.
function(tovarin_unity)
  if(NOT TOVARIN_UNITY OR NOT CMAKE_BUILD_TYPE STREQUAL "Test")
    return()
  endif()
  foreach(target ${ARGN})
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOVARIN_UNITY_BATCH})
    endif()
  endforeach()
endfunction()
