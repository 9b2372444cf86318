# Debian's hardening flags for the programs the package ships: stack protector, format checks,
# _FORTIFY_SOURCE, relro and bind-now, as dpkg-buildflags gives them with every hardening
# feature on; PIE is the compiler's default on Debian and is asked for here as well. The
# optimisation and debug flags dpkg-buildflags adds are left out: the build type sets those.
# _FORTIFY_SOURCE needs optimisation, so only optimised builds take the flags.
option(QORLUM_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" OFF)
if(NOT QORLUM_HARDENING)
  return()
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  message(FATAL_ERROR "QORLUM_HARDENING needs an optimised build: _FORTIFY_SOURCE is void at -O0")
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(qorlum_buildflags out kind)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?|ffile-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

qorlum_buildflags(hardening_cppflags CPPFLAGS)
qorlum_buildflags(hardening_cxxflags CXXFLAGS)
qorlum_buildflags(hardening_ldflags LDFLAGS)
add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
add_link_options(${hardening_ldflags})
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
message(STATUS "Hardening flags: ${hardening_cppflags} ${hardening_cxxflags} | ${hardening_ldflags}")
