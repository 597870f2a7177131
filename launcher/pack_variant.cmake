# cmake -P pack_variant.cmake -- <quelvan-pack> <arguments>...
#
# Packs a test variant whose stub lacks LOADER or TOOLKIT on purpose. The
# tool rightly warns that such an executable cannot start an application;
# here that is the point of the variant, so that one notice is kept out of
# the build's output. Anything else the tool writes is shown, and its
# failure fails the build step.
set(command "")
set(after_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(after_separator TRUE)
  endif()
endforeach()

execute_process(COMMAND ${command}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REGEX REPLACE
  "quelvan-pack: warning: [^\n]* has no [A-Z ]+ resources?; the executable will not start an application\n"
  "" errors "${errors}")
string(STRIP "${output}${errors}" said)
if(NOT said STREQUAL "")
  message(NOTICE "${said}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quelvan-pack failed: ${status}")
endif()
