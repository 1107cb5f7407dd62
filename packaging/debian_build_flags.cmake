# Debian's build flags (dpkg-buildflags, with every hardening feature: fortified string
# functions, stack protector, full RELRO with BIND_NOW, PIE) on the two programs that
# ship, the game's window module and the libraries they are made of. Tests keep their own flags. Ordinary builds
# keep their build type's optimisation and debug level; package builds take Debian's.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
set(deb_flags_default OFF)
if(DPKG_BUILDFLAGS AND NOT VAYLO_SANITIZE AND NOT VAYLO_FUZZ)
  set(deb_flags_default ON)
endif()
option(VAYLO_DEB_BUILDFLAGS "Build the game, the server and its verifier with Debian's build flags (dpkg-buildflags)" ${deb_flags_default})

function(vaylo_deb_flags var)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${var}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(out UNIX_COMMAND "${out}")
  if(NOT VAYLO_PACKAGE)
    list(FILTER out EXCLUDE REGEX "^-O|^-g$")
  endif()
  # Fortified functions need an optimising build.
  if(CMAKE_BUILD_TYPE STREQUAL "" OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    list(FILTER out EXCLUDE REGEX "_FORTIFY_SOURCE")
  endif()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

if(VAYLO_DEB_BUILDFLAGS)
  if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "VAYLO_DEB_BUILDFLAGS needs dpkg-buildflags (dpkg-dev)")
  endif()
  vaylo_deb_flags(CPPFLAGS)
  vaylo_deb_flags(CXXFLAGS)
  vaylo_deb_flags(LDFLAGS)
  message(STATUS "Debian build flags: ${CPPFLAGS} ${CXXFLAGS} | ${LDFLAGS}")
  foreach(target vaylo_engine vaylo_window_objects vaylo_text_objects vaylo-text vaylo vaylo_server_lib vaylo-server vaylo_verification vaylo-verify)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE ${CPPFLAGS} ${CXXFLAGS})
    endif()
  endforeach()
  foreach(target vaylo vaylo-window vaylo-text vaylo-server vaylo-verify)
    if(TARGET ${target})
      target_link_options(${target} PRIVATE ${LDFLAGS})
    endif()
  endforeach()
endif()
