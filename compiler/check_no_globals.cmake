# Fails when the compiler library LIBRARY defines writable data of the
# kestrel namespace, which would be run state shared by every
# CompileContext: nm symbols of kind B, D, b or d outside .data.rel.ro
# (where the constant tables of pointers live).  Run after each build of
# the library (compiler/CMakeLists.txt).
execute_process(COMMAND ${NM} -C -f sysv ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(found "")
foreach(line IN LISTS lines)
  # name | value | class | type | size | line | section
  if(line MATCHES "^([^|]*kestrel::[^|]*)\\|[^|]*\\| *([BDbd]) *\\|[^|]*\\|[^|]*\\|[^|]*\\| *([^ |]*)")
    string(STRIP "${CMAKE_MATCH_1}" name)
    set(section "${CMAKE_MATCH_3}")
    if(NOT section MATCHES "^\\.data\\.rel\\.ro")
      string(APPEND found "  ${name} (${section})\n")
    endif()
  endif()
endforeach()
if(NOT found STREQUAL "")
  message(FATAL_ERROR "writable globals in ${LIBRARY}:\n${found}")
endif()
