# The library, its headers, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quietframe)

install(TARGETS quietframe EXPORT Quietframe INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/quietframe TYPE INCLUDE)
install(EXPORT Quietframe NAMESPACE Quietframe:: FILE QuietframeConfig.cmake
        DESTINATION ${package_dir})

write_basic_package_version_file(QuietframeConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuietframeConfigVersion.cmake DESTINATION ${package_dir})

# Paths are relative to the file itself, so that `cmake --install --prefix` works.
file(RELATIVE_PATH pkgconfig_to_include
     ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/quietframe.pc.in quietframe.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quietframe.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
