# Debian packages made with CPack (`./dev package`): one package a component of the install.
#   libtrackplay0     component library      the shared library
#   libtrackplay-dev  component development  headers, static library, CMake package, pkg-config file
#   trackplay         component command      the command-line player and its manual page
#   camerino          component game         the game, its art and song, desktop entry, icons, manual page
#   gstreamer1.0-trackplay  component gstreamer  the GStreamer plug-in (built where GStreamer's
#                                                development files are)
# Each declares what it runs on: dpkg-shlibdeps reads the libraries the programs are linked with, and
# the few that are loaded at run time are named here.
include(GNUInstallDirs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trackplay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "trackplay developers <trackplay@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development command game)
if(TARGET gsttrackplay)
  list(APPEND CPACK_COMPONENTS_ALL gstreamer)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library package says which version of it a program built against it needs (its shlibs file),
# and the -dev package needs the library of its own version.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libtrackplay${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# dpkg runs ldconfig once after all packages are in (CPack's own scripts also call it directly).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
string(CONCAT CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "tracker module replayer library\n"
    "Plays the Amiga MOD family (ProTracker, NoiseTracker, SoundTracker,\n"
    "His Master's NoiseTracker), SoundFX, FastTracker II XM, Future Composer,\n"
    "BP SoundMon, SidMon 1 and 2, Digital Mugician and Delta Music 1 and 2,\n"
    "each by its own tracker's rules, plain or zipped.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtrackplay-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "tracker module replayer library - development files\n"
    "The headers, the static library, the CMake package (find_package(trackplay))\n"
    "and the pkg-config file (pkg-config --cflags --libs trackplay) of the\n"
    "trackplay library.")

set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME trackplay)
set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION sound)
# Real-time play loads SDL2 when it starts; rendering and --info run without it.
set(CPACK_DEBIAN_COMMAND_PACKAGE_RECOMMENDS libsdl2-2.0-0)
string(CONCAT CPACK_COMPONENT_COMMAND_DESCRIPTION
    "command-line player for tracker modules\n"
    "trackplay plays tracker modules in real time, renders them to WAV files as\n"
    "fast as it can and describes them (format, title, voices, samples,\n"
    "duration).")

set(CPACK_DEBIAN_GAME_PACKAGE_NAME camerino)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
string(CONCAT CPACK_COMPONENT_GAME_DESCRIPTION
    "dress-up game with tracker music\n"
    "Camerino is a small dress-up game: on its title screen a loading bar runs,\n"
    "then in the dressing room each button changes one part of a drawn girl's\n"
    "look, to a song played by trackplay.")

# Named as Debian names GStreamer's plug-in packages; the library is linked into the plug-in, so it
# runs on GStreamer and the C++ runtime alone (dpkg-shlibdeps finds them).
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_NAME gstreamer1.0-trackplay)
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_SECTION sound)
# Players reach it through playbin and its converters, which are in the base plug-ins.
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_RECOMMENDS gstreamer1.0-plugins-base)
string(CONCAT CPACK_COMPONENT_GSTREAMER_DESCRIPTION
    "GStreamer plug-in for tracker modules\n"
    "The element trackplaydec and a type finder, so that every GStreamer program\n"
    "(gst-play-1.0, playbin, the desktop's music players) plays and describes the\n"
    "tracker modules trackplay plays: title, format and duration as tags, seeking,\n"
    "any output rate.")

# Debian keeps each package's licence and changelog in /usr/share/doc/PACKAGE; the package build
# installs them (TRACKPLAY_DEBIAN_DOCS, set by the package preset), a plain install does not.
option(TRACKPLAY_DEBIAN_DOCS "Install the copyright and changelog.Debian.gz of each Debian package" OFF)
if(TRACKPLAY_DEBIAN_DOCS)
  include(${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake)
  string(TIMESTAMP DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # SOURCE_DATE_EPOCH when set
  set(VERSION ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  foreach(component ${CPACK_COMPONENTS_ALL})
    string(TOUPPER ${component} upper)
    set(PACKAGE ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    set(changelog ${PROJECT_BINARY_DIR}/debian/${PACKAGE}/changelog.Debian)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${changelog} @ONLY)
    gzip_at_build(debian_changelog_${PACKAGE} ${changelog})
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE}
            RENAME copyright COMPONENT ${component})
    install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE} COMPONENT ${component})
  endforeach()
endif()

include(CPack)
