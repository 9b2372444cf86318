# The Debian package, made by `cpack -G DEB` in the release build (scripts/make-deb.sh).
#
# The player works in the directory of its own program file, so it is not run from /usr: the
# package carries the player and the delivered installer under /usr/lib/qorlum, and
# /usr/bin/qorlumr is a launcher that starts the user's installation, or makes it first with
# that installer. Every program is stripped once here, and the packaged installer carries the
# stripped player, so /usr/lib/qorlum/qorlumr and the image inside lumsetup are the same bytes.
#
# The files are made in the default build of the release preset; elsewhere only by the target
# `package-files`.
include(${PROJECT_SOURCE_DIR}/cmake/QorlumSetup.cmake)

if(NOT TARGET qorlumr OR NOT TARGET qorlum-tool)
  return()
endif()

set(pkg ${PROJECT_BINARY_DIR}/package)
set(pkg_files)

# The programs of the package: the player, and every command-line program the project has.
set(pkg_tools qorlum-tool)
if(TARGET qorlum-shot)
  list(APPEND pkg_tools qorlum-shot)
endif()
foreach(program qorlumr ${pkg_tools})
  add_custom_command(OUTPUT ${pkg}/bin/${program}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg}/bin
    COMMAND ${CMAKE_STRIP} --strip-all --remove-section=.comment -o ${pkg}/bin/${program}
            $<TARGET_FILE:${program}>
    DEPENDS ${program}
    COMMENT "Stripping ${program} for the package"
    VERBATIM)
  list(APPEND pkg_files ${pkg}/bin/${program})
endforeach()
# The web console's program, stripped as the others are.
add_custom_command(OUTPUT ${pkg}/lib/qorlum-console
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg}/lib
  COMMAND ${CMAKE_STRIP} --strip-all --remove-section=.comment -o ${pkg}/lib/qorlum-console
          $<TARGET_FILE:qorlum-console>
  DEPENDS qorlum-console
  COMMENT "Stripping qorlum-console for the package"
  VERBATIM)
list(APPEND pkg_files ${pkg}/lib/qorlum-console)

qorlum_add_setup(package-lumsetup NOT_ALL
  IMAGE_FILE ${pkg}/bin/qorlumr
  HELP ${PROJECT_SOURCE_DIR}/resources/qorlum.html
  PACK ${PROJECT_SOURCE_DIR}/demo/audpck.qor
  OUTPUT ${pkg}/lumsetup)
list(APPEND pkg_files ${pkg}/lumsetup)

# The icon in the sizes of the hicolor theme, drawn from the program's own SVG at build time;
# the smallest from the SVG drawn for 16 pixels.
set(icon_sizes 16 32 48 256)
foreach(size ${icon_sizes})
  if(size EQUAL 16)
    set(svg ${PROJECT_SOURCE_DIR}/resources/icons/qorlum-16.svg)
  else()
    set(svg ${PROJECT_SOURCE_DIR}/resources/icons/qorlum.svg)
  endif()
  add_custom_command(OUTPUT ${pkg}/icons/${size}/qorlum.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg}/icons/${size}
    COMMAND qorlum-render-icon ${svg} ${size} ${pkg}/icons/${size}/qorlum.png
    DEPENDS qorlum-render-icon ${svg}
    VERBATIM)
  list(APPEND pkg_files ${pkg}/icons/${size}/qorlum.png)
endforeach()

# Who answers for the package: the address the project commits under, unless the builder
# names another.
set(QORLUM_PACKAGE_MAINTAINER
  "Seed 047dd0f6 maintainers <maintainers@users.noreply.c-seed-047dd0f6.example>"
  CACHE STRING "Maintainer of the Debian package, as Name <address>")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${pkg}/changelog @ONLY)

# Manual pages and the changelog, compressed as Debian keeps them (-n: no name or time inside,
# so the same sources give the same bytes).
# The tool's page is written from the help table it carries (tools/CMakeLists.txt), so it
# never drifts from --help; the others are written by hand.
set(pkg_man_pages)
foreach(program qorlumr ${pkg_tools})
  if(program STREQUAL "qorlum-tool")
    list(APPEND pkg_man_pages ${CMAKE_BINARY_DIR}/tools/qorlum-tool.1)
  else()
    list(APPEND pkg_man_pages ${PROJECT_SOURCE_DIR}/docs/${program}.1)
  endif()
endforeach()
# The pack manifest's format has a page of its own, in section 5.
set(pkg_format_pages ${PROJECT_SOURCE_DIR}/docs/qorlum-manifest.5)
foreach(doc ${pkg_man_pages} ${pkg_format_pages} ${pkg}/changelog)
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${pkg}/doc/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg}/doc
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${doc} ${pkg}/doc/${name}.gz
    DEPENDS ${doc} $<$<STREQUAL:${name},qorlum-tool.1>:qorlum-tool-man>
    VERBATIM)
  list(APPEND pkg_files ${pkg}/doc/${name}.gz)
endforeach()

if(CMAKE_BUILD_TYPE STREQUAL "Release")
  add_custom_target(package-files ALL DEPENDS ${pkg_files} package-lumsetup)
else()
  add_custom_target(package-files DEPENDS ${pkg_files} package-lumsetup)
endif()
add_dependencies(package-files qorlum-tool-completion)

install(PROGRAMS ${pkg}/bin/qorlumr ${pkg}/lumsetup DESTINATION lib/qorlum)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/qorlumr-launcher DESTINATION bin RENAME qorlumr)
foreach(program ${pkg_tools})
  install(PROGRAMS ${pkg}/bin/${program} DESTINATION bin)
endforeach()
# The web console's program is no command of its own: qorlum-tool console starts it from here.
install(PROGRAMS ${pkg}/lib/qorlum-console DESTINATION lib/qorlum)
install(FILES ${PROJECT_SOURCE_DIR}/demo/audpck.qor ${PROJECT_SOURCE_DIR}/resources/qorlum.html
  DESTINATION share/qorlum)
# The menu entry has the name of the one the installer writes for the user
# (~/.local/share/applications/qorlumr.desktop), which takes its place: the menu shows one.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qorlum.desktop DESTINATION share/applications
  RENAME qorlumr.desktop)
# The alert rules for the metrics commands' output, for Prometheus's rule_files.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/prometheus/qorlum-alerts.yml
  DESTINATION share/qorlum/prometheus)
# The headless player as a user service; its ExecStart names the tool where the package puts it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/qorlum.service
  ${PROJECT_SOURCE_DIR}/packaging/systemd/qorlum-console.service DESTINATION lib/systemd/user)
# Each programme of the box as a system service, run as the system user the package makes,
# in the directory its tmpfiles line keeps.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/systemd/qorlum-serve@.service"
  "${PROJECT_SOURCE_DIR}/packaging/systemd/qorlum-render@.service"
  "${PROJECT_SOURCE_DIR}/packaging/systemd/qorlum-render@.timer"
  DESTINATION lib/systemd/system)
# The telephone systems' lines that play a programme, as README.Debian names them.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/examples/musiconhold.conf
  ${PROJECT_SOURCE_DIR}/packaging/examples/local_stream.conf.xml
  ${PROJECT_SOURCE_DIR}/packaging/examples/hold_music.xml
  DESTINATION share/doc/qorlum/examples)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/qorlum.sysusers
  DESTINATION lib/sysusers.d RENAME qorlum.conf)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/qorlum.tmpfiles
  DESTINATION lib/tmpfiles.d RENAME qorlum.conf)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/qorlum.svg
  DESTINATION share/icons/hicolor/scalable/apps)
foreach(size ${icon_sizes})
  install(FILES ${pkg}/icons/${size}/qorlum.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
foreach(program qorlumr ${pkg_tools})
  install(FILES ${pkg}/doc/${program}.1.gz DESTINATION share/man/man1)
endforeach()
install(FILES ${pkg}/doc/qorlum-manifest.5.gz DESTINATION share/man/man5)
# bash-completion loads a command's file by the command's name, on its first completion.
install(FILES ${CMAKE_BINARY_DIR}/tools/qorlum-tool.bash
  DESTINATION share/bash-completion/completions RENAME qorlum-tool)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${pkg}/doc/changelog.gz
  ${PROJECT_SOURCE_DIR}/packaging/README.Debian DESTINATION share/doc/qorlum)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qorlum)
set(CPACK_PACKAGE_VENDOR "The Qor Lumora developers")
set(CPACK_PACKAGE_CONTACT "${QORLUM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "message-on-hold player for small telephone systems")
set(CPACK_PACKAGE_DESCRIPTION
  "Qor Lumora plays a continuous on-hold programme to callers: background
music, dipped while a spoken message plays over it, with messages chosen
by their schedules. It imports prepared message and music packs, records
the shop's own messages and installs itself per user from one delivered
file, lumsetup, which this package carries with a menu entry and
qorlum-tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The player shows its windows' SVG artwork through Qt's SVG image plugin, and fetches channels
# through libcurl, which it opens only when a transfer runs: no library link names either.
# The package's postinst makes its system user and directory with systemd's own tools.
# The web console's program links libmicrohttpd12 and libsodium23 (shlibdeps finds them too).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libcurl4, libasound2, libpulse0, libmicrohttpd12, libsodium23, systemd | systemd-standalone-sysusers, systemd | systemd-standalone-tmpfiles")
# bash-completion loads the tool's completion file.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-alsa, libasound2-plugins, bash-completion")
# The system user and the programmes' directory, made at configuration.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
