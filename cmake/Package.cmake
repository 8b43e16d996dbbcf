# The man page, the AppStream metainfo and the Debian documentation files,
# installed with the rest by `cmake --install`, and the Debian package:
#
#   cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j
#   (cd build && cpack -G DEB)      # build/vevuzuz_5.0-1_amd64.deb
#
# The package installs what `cmake --install build --prefix /usr` installs,
# with stripped binaries; its library dependencies are worked out by
# dpkg-shlibdeps (dpkg-dev).
set(VV_PACKAGE_DIR ${CMAKE_SOURCE_DIR}/tools/package)
set(VV_APPSTREAM_ID io.github.vinelo.vevuzuz)
# Every folder the install makes is rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Man page and changelog go in compressed, as Debian wants them (gzip -n:
# no name or time stamp, so the bytes are the same at every build).
find_program(VV_GZIP gzip REQUIRED)
set(VV_MAN_PAGE ${CMAKE_BINARY_DIR}/package/vevuzuz.1.gz)
set(VV_CHANGELOG ${CMAKE_BINARY_DIR}/package/changelog.Debian.gz)
add_custom_command(OUTPUT ${VV_MAN_PAGE} ${VV_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND ${VV_GZIP} -9nc ${VV_PACKAGE_DIR}/vevuzuz.1 > ${VV_MAN_PAGE}
  COMMAND ${VV_GZIP} -9nc ${VV_PACKAGE_DIR}/changelog > ${VV_CHANGELOG}
  DEPENDS ${VV_PACKAGE_DIR}/vevuzuz.1 ${VV_PACKAGE_DIR}/changelog
  COMMENT "Compressing the man page and the changelog")
add_custom_target(vv_package_docs ALL DEPENDS ${VV_MAN_PAGE} ${VV_CHANGELOG})
# Made with the program, so that a build of only the program or only the tests
# (which install it) can still be installed.
add_dependencies(vevuzuz vv_package_docs)

install(FILES ${VV_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VV_PACKAGE_DIR}/${VV_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VV_PACKAGE_DIR}/copyright ${VV_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vevuzuz)
# A package made here closes no Debian bug (lintian expects the first upload
# of a package to Debian to close its ITP).
install(FILES ${VV_PACKAGE_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vevuzuz)

# Debian's hardening for the program (what dpkg-buildflags adds): checked
# string and memory functions where optimised, and relocations bound at
# start. Sanitized builds go without: the sanitizers replace those functions.
if(NOT VV_SANITIZE)
  foreach(target vvengine vvinterface vevuzuz ${VV_MODULES})
    target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endforeach()
  foreach(target vevuzuz ${VV_MODULES})
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  endforeach()
endif()

# ---- cpack -G DEB ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vevuzuz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vinelo")
set(CPACK_PACKAGE_CONTACT "Vinelo's VEvuzuz maintainers <vevuzuz@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "skinned MP3 and WAV player with a playlist")
# The long description as the control file shows it: lines of at most 80.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vinelo's VEvuzuz plays MP3 and WAV files from a playlist that is kept"
  "between runs. Its main window is skinned and irregularly shaped, with"
  "picture buttons, and moves by dragging its body. It imports whole folders,"
  "saves, loads and searches playlists, and plays with continuous, repeat and"
  "shuffle modes, volume and balance. Media keys and desktop panels control it"
  "over MPRIS. Its user interface speaks Spanish.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries don't tell: Qt's platform plugins (X11, Wayland), and
# the fonts the windows' Arial and MS Sans Serif stand for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland, playerctl")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
