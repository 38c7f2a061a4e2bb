# cmake --install: the launcher, the module stand-ins, the libraries and
# their headers, and a package that module programs outside this tree find
# with find_package(kalvir CONFIG REQUIRED).
include(CMakePackageConfigHelpers)

set(KALVIR_INSTALLED_LIBRARIES
  kalvir_pc kalvir_swap kalvir_xbase kalvir_terminal kalvir_toolkit kalvir_extension kalvir_launcher)

install(TARGETS kalvir ${KALVIR_MODULES} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${KALVIR_INSTALLED_LIBRARIES} EXPORT kalvirTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(folder platform/pc platform/swap platform/xbase platform/terminal toolkit extension launcher)
  install(DIRECTORY ${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder} FILES_MATCHING PATTERN "*.h")
endforeach()

set(KALVIR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kalvir)
install(EXPORT kalvirTargets NAMESPACE kalvir:: DESTINATION ${KALVIR_CMAKE_DIR})
configure_package_config_file(cmake/kalvirConfig.cmake.in ${PROJECT_BINARY_DIR}/kalvirConfig.cmake
                              INSTALL_DESTINATION ${KALVIR_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kalvirConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kalvirConfig.cmake ${PROJECT_BINARY_DIR}/kalvirConfigVersion.cmake
        DESTINATION ${KALVIR_CMAKE_DIR})
