# Installation and the Debian package. Included at the end of the top-level CMakeLists.txt, once
# every target exists. Only the programs and the desktop integration from data/ are installed:
# the static libraries, tests and benchmarks have no install rule.
#
# Installing does not build: `cmake --install`, `ninja install` and cpack install what is built.
# Build `quorvis_installed` first (scripts/package does), which builds the installed programs and
# nothing else, so a package does not wait for every test and benchmark to build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS quorvis quorvis-camsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
add_custom_target(quorvis_installed)
add_dependencies(quorvis_installed quorvis quorvis-camsim)

set(QUORVIS_APPLICATIONS org.quorvis.Quorvis)
# The player installs its own program; its desktop entry and icon come with it.
if(TARGET quorvis-player)
  add_dependencies(quorvis_installed quorvis-player)
  list(APPEND QUORVIS_APPLICATIONS org.quorvis.Player)
endif()
foreach(id IN LISTS QUORVIS_APPLICATIONS)
  install(FILES data/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/icons/${id}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endforeach()
install(FILES data/org.quorvis.Quorvis.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The MIME types of radiometric images and sequences. The caches of the MIME, desktop and icon
# databases are rebuilt by their own packages' triggers when the package is installed.
install(FILES data/org.quorvis.Quorvis.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME org.quorvis.Quorvis.xml)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvis)
set(CPACK_PACKAGE_VENDOR "Quorvis developers")
set(CPACK_PACKAGE_CONTACT "Quorvis developers <dev@quorvis.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and measurement tool for radiometric thermal cameras")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvis shows the live image of radiometric thermal (infrared) cameras\n\
connected over GigE Vision or USB3 Vision and reads temperatures at spots\n\
and over areas. It sets the camera's range, frame rate, focus and NUC,\n\
calibrates, raises alarms and records radiometric images and sequences.\n\
quorvis-player opens the recordings again; quorvis-camsim is a simulated\n\
thermal camera.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# The programs are built with debug information; the package carries them stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the built programs, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Qt loads the image writers for TIFF export as plugins, which dpkg-shlibdeps cannot see.
if(TARGET quorvis-player)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-image-formats-plugins)
endif()
include(CPack)
