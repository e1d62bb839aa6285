# The compiler and linker flags a Debian package is built with, from
# dpkg-buildflags with every hardening feature: -fstack-protector-strong,
# -D_FORTIFY_SOURCE=2, -Wformat -Werror=format-security, -Wl,-z,relro and
# -Wl,-z,now, and position-independent code for the program. Optimisation and
# debug information stay the build type's own (-O3 for release), so -O and -g
# are left out. KIRASO_DEB_HOST_ARCH names the target of a cross build.
find_program(KIRASO_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KIRASO_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "KIRASO_DEB_BUILDFLAGS needs dpkg-buildflags (Debian's dpkg-dev, which scripts/bootstrap.sh "
                      "installs); configure with -DKIRASO_DEB_BUILDFLAGS=OFF to build without it")
endif()

set(env DEB_BUILD_MAINT_OPTIONS=hardening=+all)
if(KIRASO_DEB_HOST_ARCH)
  list(APPEND env DEB_HOST_ARCH=${KIRASO_DEB_HOST_ARCH})
endif()

function(kiraso_dpkg_buildflags name out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${KIRASO_DPKG_BUILDFLAGS} --get ${name}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?)$")
  list(JOIN flags " " flags)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

kiraso_dpkg_buildflags(CPPFLAGS cppflags)
kiraso_dpkg_buildflags(CFLAGS cflags)
kiraso_dpkg_buildflags(CXXFLAGS cxxflags)
kiraso_dpkg_buildflags(LDFLAGS ldflags)
# In the flag variables rather than as compile options, so that they come
# before the build type's flags and a target's own -O3.
string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags}")
string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${ldflags}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${ldflags}")

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
message(STATUS "Debian build flags: ${cppflags} ${cxxflags} | ${ldflags} | PIE")
