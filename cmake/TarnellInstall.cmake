# Installing Tarnell: what goes where, the desktop integration and the Debian
# packages. Included by the top-level CMakeLists.txt after every target exists.
#
#   <prefix>/bin/tarnell                      the program
#   <prefix>/lib/tarnell/                     its private libraries,
#   <prefix>/lib/tarnell/fileinfo/, plugins/  its plug-ins (plugins/: the movie plug-in)
#   <prefix>/share/tarnell/                   its read-only assets
#   <prefix>/<libdir>/libTarnellAutomation.so.1  the public automation library
#   <prefix>/include/, <libdir>/pkgconfig/    the development files of the
#                                             automation library and of plug-ins
#   <prefix>/share/applications, metainfo, mime/packages, icons/hicolor
#   <prefix>/share/man/man1/tarnell.1.gz      the manual page
#   <prefix>/share/doc/<package>/             copyright, changelog (and the
#                                             plug-in author's page and example)
#
# Three components, each a Debian package: Tarnell (the program), TarnellAutomation
# (the library other programs run with) and Development (what they and plug-ins
# are built with).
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
# The manual page, compressed as Debian keeps them (as the changelog below).
execute_process(COMMAND gzip -9nc ${desktop}/tarnell.1 OUTPUT_FILE ${PROJECT_BINARY_DIR}/tarnell.1.gz COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${desktop}/tarnell.1)
install(FILES ${PROJECT_BINARY_DIR}/tarnell.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Tarnell)

# --- the automation library: public, in the standard places -----------------------------
install(TARGETS TarnellAutomation
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT TarnellAutomation NAMELINK_COMPONENT Development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/TarnellAutomation COMPONENT Development)

# --- development files: the automation library's and the plug-ins' ----------------------
# The pkg-config files name their folders relative to themselves, so an
# installed tree can be moved.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TARNELL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(TARNELL_PC_PREFIX "\${pcfiledir}/${up}")
endif()
set(TARNELL_INSTALL_PLUGINDIR ${TARNELL_INSTALL_PRIVATEDIR}/plugins)
configure_file(${PROJECT_SOURCE_DIR}/automation/TarnellAutomation.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/TarnellAutomation.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/TarnellPlugin.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/TarnellPlugin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/TarnellAutomation.pc ${PROJECT_BINARY_DIR}/pkgconfig/TarnellPlugin.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
# The two headers a plug-in is built with (platform/components/CMakeLists.txt).
get_target_property(plugin_includes TarnellPluginHeaders INTERFACE_INCLUDE_DIRECTORIES)
install(DIRECTORY ${plugin_includes}/TarnellPlugin DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

# --- documents: copyright and changelog of each package; the plug-in author's page ------
# A new release gets an entry on top of the changelog (the install test checks it).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
foreach(component_package Tarnell:tarnell TarnellAutomation:libtarnellautomation1 Development:tarnell-dev)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/plugins.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnell-dev COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/plugin-example/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnell-dev/example
  COMPONENT Development)

# --- the Debian packages: cd build/release && cpack -G DEB ---------------------------------
# One package per component (names above): tarnell, libtarnellautomation1 and
# tarnell-dev. Their dependencies on system libraries come from the libraries
# the binaries link (dpkg-shlibdeps); tarnell-dev needs the library's package
# of the same version and Qt's development files (its headers and
# pkg-config files use them).
set(CPACK_PACKAGE_VENDOR "Tarnell")
set(CPACK_PACKAGE_CONTACT "Tarnell developers <developers@tarnell.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Tarnell TarnellAutomation Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_TARNELL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TARNELLAUTOMATION_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# Covers and printed lists are laid out in the widths of Arial, Times New Roman
# and Courier New, which only Liberation's faces share: without them text runs
# out of its boxes. The other fonts and the desktop's programs are recommended:
# Tahoma's widths (Wine's Tahoma; Liberation Sans Narrow stands in), Chinese,
# Japanese and Korean titles (WenQuanYi Micro Hei), emoji (Symbola), the Type 1
# fonts libwmf draws metafile text with, and xdg-utils to open help pages and files.
set(CPACK_DEBIAN_TARNELL_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_TARNELL_PACKAGE_RECOMMENDS
  "xdg-utils, fonts-wine, fonts-wqy-microhei, fonts-symbola, fonts-urw-base35")
# The shlibs file of the public library (the private ones have no version and get none).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# No maintainer scripts: CPack would write a postinst and postrm that run
# ldconfig for every library below /usr/lib, which the private ones do not need
# and the public one gets through the ldconfig trigger. Naming a postinst and a
# postrm of our own that do not exist keeps CPack from writing them (it passes
# over a missing file).
set(no_scripts ${PROJECT_BINARY_DIR}/no-maintainer-scripts/postinst ${PROJECT_BINARY_DIR}/no-maintainer-scripts/postrm)
set(CPACK_DEBIAN_TARNELL_PACKAGE_CONTROL_EXTRA ${no_scripts})
set(CPACK_DEBIAN_TARNELLAUTOMATION_PACKAGE_CONTROL_EXTRA ${no_scripts} ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_TARNELLAUTOMATION_PACKAGE_NAME} (= ${PROJECT_VERSION}), qt6-base-dev")
set(CPACK_DEBIAN_TARNELL_DESCRIPTION "desktop disk catalogue
Tarnell walks every folder and file of a medium (CD, DVD, USB stick, disk,
network share) into a catalogue and afterwards tells you, without the
medium, what is stored where.")
set(CPACK_DEBIAN_TARNELLAUTOMATION_DESCRIPTION "library to read Tarnell disk catalogues
libTarnellAutomation lets other programs and scripts open a catalogue of
Tarnell, the desktop disk catalogue, and read its disks, folders, files and
attachments, through a C++ and a C interface. It never changes a catalogue.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files of Tarnell's library and plug-ins
The headers and pkg-config files to build programs with libTarnellAutomation
(TarnellAutomation.pc) and description and report plug-ins for the Tarnell
disk catalogue (TarnellPlugin.pc), with the plug-in author's guide and an
example report plug-in.")
include(CPack)
