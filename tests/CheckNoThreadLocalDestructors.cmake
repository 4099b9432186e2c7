# Checks that a built Windows library or program registers no destructor of a thread_local
# object. The compiler registers them through __cxa_thread_atexit, which it then imports; in the
# Windows build, whose thread-local storage is emulated, such a destructor runs after the
# object's storage was freed (see src/os/ThreadSlot.h for what to use instead).
#   cmake -DMODULE=<built library or program> -DOBJDUMP=<objdump>
#         -P CheckNoThreadLocalDestructors.cmake
foreach(var MODULE OBJDUMP)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "CheckNoThreadLocalDestructors: ${var} is not set")
    endif()
endforeach()

execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}" OUTPUT_VARIABLE listing
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "CheckNoThreadLocalDestructors: ${OBJDUMP} failed on ${MODULE}")
endif()
string(FIND "${listing}" "The Import Tables" imports)
if(imports EQUAL -1)
    message(FATAL_ERROR "CheckNoThreadLocalDestructors: ${MODULE} has no import tables")
endif()
if(listing MATCHES "[\t ]__cxa_thread_atexit[\r\n]")
    message(FATAL_ERROR "CheckNoThreadLocalDestructors: ${MODULE} imports __cxa_thread_atexit: "
                        "a thread_local object of it has a destructor")
endif()
