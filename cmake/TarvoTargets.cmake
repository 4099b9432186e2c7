# Compiler settings shared by the project's own targets.

# Warnings as errors for our code only (third-party code such as GoogleTest keeps its own).
function(tarvo_set_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
        -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough
        -Werror)
endfunction()

# Sanitizers, chosen by the preset (TARVO_SANITIZE=address,undefined or thread).
set(TARVO_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")
if(TARVO_SANITIZE)
    add_compile_options(-fsanitize=${TARVO_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TARVO_SANITIZE})
endif()

if(MINGW)
    # Runtime libraries of the cross compiler, copied beside our programs so that Wine (and a
    # Windows user) finds them.
    set(TARVO_MINGW_RUNTIME_DLLS "")
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
            message(FATAL_ERROR "Cannot find the MinGW runtime library ${dll}")
        endif()
        get_filename_component(found "${found}" REALPATH)
        list(APPEND TARVO_MINGW_RUNTIME_DLLS "${found}")
    endforeach()
    set(TARVO_MINGW_RUNTIME_DLLS "${TARVO_MINGW_RUNTIME_DLLS}" CACHE INTERNAL "")
    if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
        file(COPY ${TARVO_MINGW_RUNTIME_DLLS} DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    endif()
endif()

# The include root of one internal layer of src/: a folder in the build tree that holds nothing
# but a link named after the layer to src/<layer>. A target that has it on its include path
# finds "<layer>/X.h" and no other part of src/, so that an include of a layer it may not use
# fails to compile. Sets `out` to the root.
function(tarvo_layer_root layer out)
    set(root "${PROJECT_BINARY_DIR}/layers/${layer}")
    if(NOT EXISTS "${root}/${layer}")
        file(MAKE_DIRECTORY "${root}")
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${layer}" "${root}/${layer}" SYMBOLIC)
    endif()
    set(${out} "${root}" PARENT_SCOPE)
endfunction()
