# Checks that the installed headers hold no test seam: no name of the seams' kind ("...Testing",
# "...ForTesting"), whose place is testing/, which is not installed. A friend declaration of a
# test access class names that class only and is allowed.
#   cmake -DINCLUDE_DIR=<include/> -P CheckPublicHeaders.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED INCLUDE_DIR)
    message(FATAL_ERROR "CheckPublicHeaders: INCLUDE_DIR is not set")
endif()
file(GLOB_RECURSE headers "${INCLUDE_DIR}/*.h")
set(found "")
foreach(header IN LISTS headers)
    file(STRINGS "${header}" lines REGEX "[A-Za-z]Testing")
    foreach(line IN LISTS lines)
        file(RELATIVE_PATH name "${INCLUDE_DIR}" "${header}")
        string(STRIP "${line}" line)
        string(REPLACE ";" "" line "${line}") # a list separator in CMake
        list(APPEND found "${name}: ${line}")
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n  " shown)
    message(FATAL_ERROR "test seams in installed headers:\n  ${shown}")
endif()
list(LENGTH headers count)
message(STATUS "CheckPublicHeaders: ${count} headers, no test seam")
