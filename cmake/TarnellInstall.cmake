# Installing Tarnell: what goes where, the desktop integration and the Debian
# package. Included by the top-level CMakeLists.txt after every target exists.
#
#   <prefix>/bin/tarnell                      the program
#   <prefix>/lib/tarnell/                     its private libraries,
#   <prefix>/lib/tarnell/fileinfo/, plugins/  its plug-ins (plugins/: the movie plug-in)
#   <prefix>/share/tarnell/                   its read-only assets
#   <prefix>/<libdir>/, include/, pkgconfig/  the public automation library
#   <prefix>/share/applications, metainfo, mime/packages, icons/hicolor
#
# The program finds its folders relative to its own (platform/core/appfolders.h),
# so the tree works under any prefix and under DESTDIR. A new asset needs no
# rule here when it is a file of resources/ (installed as a whole); an asset
# the build generates is installed with an install(FILES …) line below.
include(GNUInstallDirs)

set(TARNELL_APP_ID org.tarnell.Tarnell)
# Folders made by the installation are never writable by others, whatever the
# umask: the program refuses plug-ins below such folders.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(TARNELL_INSTALL_PRIVATEDIR lib/tarnell)
set(TARNELL_INSTALL_ASSETDIR ${CMAKE_INSTALL_DATADIR}/tarnell)

# The asset and plug-in folders as the program sees them from its own folder.
file(RELATIVE_PATH assets_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${TARNELL_INSTALL_ASSETDIR})
file(RELATIVE_PATH private_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${TARNELL_INSTALL_PRIVATEDIR})
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/core/appfolders.cpp
  TARGET_DIRECTORY tarnell_core
  PROPERTIES COMPILE_DEFINITIONS "TARNELL_ASSETS_FROM_BIN=\"${assets_from_bin}\";TARNELL_PLUGINS_FROM_BIN=\"${private_from_bin}\"")

# --- the program, its private libraries and plug-ins ---------------------------------
# Installed binaries find their libraries through RUNPATH relative to themselves
# and are built with it (TarnellBuild.cmake): the private libraries "$ORIGIN",
# the plug-ins "$ORIGIN/.." (fileinfo/, moviedescriptor/), the program the
# private folder. In the build tree that folder is a link to bin/, where the
# libraries are.
set_target_properties(tarnell PROPERTIES INSTALL_RPATH "$ORIGIN/${private_from_bin}")
get_filename_component(private_in_build ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${private_from_bin} ABSOLUTE)
if(NOT private_in_build STREQUAL CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  get_filename_component(parent ${private_in_build} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(RELATIVE_PATH bin_from_private ${parent} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  file(CREATE_LINK ${bin_from_private} ${private_in_build} SYMBOLIC)
endif()
set(TARNELL_PRIVATE_LIBRARIES Tagwell QLXFolderScanner TarnellDataObjects)
# The public library lies in the system's folder and needs no search path.
set_target_properties(TarnellAutomation PROPERTIES INSTALL_RPATH "")

install(TARGETS tarnell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tarnell)
install(TARGETS ${TARNELL_PRIVATE_LIBRARIES} LIBRARY DESTINATION ${TARNELL_INSTALL_PRIVATEDIR} COMPONENT Tarnell)
install(TARGETS KVRDEF Lexipick LIBRARY DESTINATION ${TARNELL_INSTALL_PRIVATEDIR}/fileinfo COMPONENT Tarnell)
# The folder of description and report plug-ins (name.so beside name.so.ini).
install(DIRECTORY DESTINATION ${TARNELL_INSTALL_PRIVATEDIR}/plugins COMPONENT Tarnell)
install(TARGETS QLXMovieDescriptor LIBRARY DESTINATION ${TARNELL_INSTALL_PRIVATEDIR}/plugins COMPONENT Tarnell)
install(FILES ${PROJECT_SOURCE_DIR}/moviedescriptor/QLXMovieDescriptor.so.ini
  DESTINATION ${TARNELL_INSTALL_PRIVATEDIR}/plugins COMPONENT Tarnell)

# --- read-only assets ------------------------------------------------------------------
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${TARNELL_INSTALL_ASSETDIR} COMPONENT Tarnell
  PATTERN CMakeLists.txt EXCLUDE)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ndb.dat ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/about.mod
  DESTINATION ${TARNELL_INSTALL_ASSETDIR} COMPONENT Tarnell)

# --- the desktop: menu entry, catalogue type, icon, AppStream metadata -----------------
set(desktop ${PROJECT_SOURCE_DIR}/desktop)
install(FILES ${desktop}/${TARNELL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Tarnell)
install(FILES ${desktop}/${TARNELL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT Tarnell)
install(FILES ${desktop}/${TARNELL_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME ${TARNELL_APP_ID}.xml COMPONENT Tarnell)
install(DIRECTORY ${desktop}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT Tarnell)

# --- the automation library: public, in the standard places -----------------------------
install(TARGETS TarnellAutomation
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT TarnellAutomation NAMELINK_COMPONENT TarnellAutomation
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/TarnellAutomation COMPONENT TarnellAutomation)
install(FILES ${PROJECT_BINARY_DIR}/automation/TarnellAutomation.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT TarnellAutomation)

# --- the Debian package: cd build/release && cpack -G DEB ---------------------------------
# One package with every component; its dependencies come from the libraries
# the binaries link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME tarnell)
set(CPACK_PACKAGE_VENDOR "Tarnell")
set(CPACK_PACKAGE_CONTACT "Tarnell developers <developers@tarnell.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop disk catalogue")
set(CPACK_PACKAGE_DESCRIPTION
  "Tarnell walks every folder and file of a medium (CD, DVD, USB stick, disk, network share) into a catalogue and afterwards tells you, without the medium, what is stored where. The package also holds libTarnellAutomation, with which other programs read catalogues.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Help pages and files are opened with the desktop's programs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
