# Install rules: both shared libraries, their public headers (the C interface tarvo.h among
# them), tarvo-ini, a CMake package (find_package(Tarvo) gives Tarvo::util and Tarvo::config),
# pkg-config files, on Windows the module-definition file of the C interface, and the sources
# of the Python package. The internal static libraries (tarvo_rules, and tarvo_os inside
# tarvoutil) are linked into the libraries privately and are installed nowhere.
include(CMakePackageConfigHelpers)

set(TARVO_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Tarvo" CACHE STRING
    "Where the CMake package files are installed, relative to the prefix")
set(TARVO_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig" CACHE STRING
    "Where the pkg-config files are installed, relative to the prefix")

# The libraries find each other in their own folder once installed (Linux: libtarvoconfig
# needs libtarvoutil; Windows keeps DLLs beside the programs anyway).
if(NOT WIN32)
    set_target_properties(tarvoutil tarvoconfig PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

# The public headers need C++17 (Array.h uses if constexpr).
set_property(TARGET tarvoutil tarvoconfig APPEND PROPERTY INTERFACE_COMPILE_FEATURES cxx_std_17)

# Linux: libtarvo*.so.<version> with the SONAME libtarvo*.so.<major> and the development link
# libtarvo*.so. Windows: the DLLs in bin/, their import libraries in lib/.
install(TARGETS tarvoutil tarvoconfig
    EXPORT TarvoExports
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/tarvo" "${PROJECT_SOURCE_DIR}/include/tarvoutil"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
    FILES_MATCHING PATTERN "*.h")
if(TARGET tarvo-ini)
    install(TARGETS tarvo-ini RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
if(WIN32)
    # For the linkers of other compilers, which make their own import library from it.
    get_target_property(tarvo_c_def tarvoconfig TARVO_C_INTERFACE_DEF)
    install(FILES "${tarvo_c_def}" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
endif()
# The Python package, ready for pip (pip install <prefix>/share/tarvo/python).
set(TARVO_INSTALL_PYTHONDIR "${CMAKE_INSTALL_DATADIR}/tarvo/python" CACHE STRING
    "Where the sources of the Python package are installed, relative to the prefix")
install(FILES "${PROJECT_SOURCE_DIR}/python/pyproject.toml" "${PROJECT_SOURCE_DIR}/python/README.md"
    DESTINATION "${TARVO_INSTALL_PYTHONDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/python/src/tarvo"
    DESTINATION "${TARVO_INSTALL_PYTHONDIR}/src"
    FILES_MATCHING PATTERN "*.py")
if(MINGW)
    # The cross compiler's runtime, which every program and library of the build needs.
    install(FILES ${TARVO_MINGW_RUNTIME_DLLS} DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

# The CMake package.
install(EXPORT TarvoExports
    NAMESPACE Tarvo::
    FILE TarvoExports.cmake
    DESTINATION "${TARVO_INSTALL_CMAKEDIR}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/TarvoConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/package/TarvoConfig.cmake"
    INSTALL_DESTINATION "${TARVO_INSTALL_CMAKEDIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/TarvoConfigVersion.cmake"
    VERSION "${PROJECT_VERSION}"
    COMPATIBILITY SameMajorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/package/TarvoConfig.cmake"
    "${PROJECT_BINARY_DIR}/package/TarvoConfigVersion.cmake"
    DESTINATION "${TARVO_INSTALL_CMAKEDIR}")

# pkg-config files, relocatable: the prefix is found from the file's own folder, so that
# `cmake --install --prefix` into any folder gives working files.
file(RELATIVE_PATH TARVO_PC_PREFIX_FROM_PCDIR
    "/prefix/${TARVO_INSTALL_PKGCONFIGDIR}" "/prefix")
string(REGEX REPLACE "/$" "" TARVO_PC_PREFIX_FROM_PCDIR "${TARVO_PC_PREFIX_FROM_PCDIR}")
foreach(pc tarvoutil tarvoconfig)
    configure_file("${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in"
        "${PROJECT_BINARY_DIR}/package/${pc}.pc" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/package/${pc}.pc"
        DESTINATION "${TARVO_INSTALL_PKGCONFIGDIR}")
endforeach()
