# The Debian package (tools/package.sh): CPack's DEB generator on an
# optimised build with the window, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cecalc)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "carbon-equivalent calculator for the weldability of steels")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CECALC_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CECALC_HOMEPAGE}")
# CPack puts the summary above as the synopsis, indents these lines and
# marks the empty one as a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "cecalc rates the weldability of a steel by its carbon equivalent: type the
contents of twelve elements in mass percent and read the carbon equivalent
by ten published and national formulas at once, CE(IIW), JIS/WES, Pcm, ASM,
US Navy, AWS, BS EN 1011-2 method A and others.

The package holds the window program cecalc with its menu entry and icon,
and cecalc-cli, which computes the same report on the command line and rates
whole CSV files of compositions.")
# The libraries the programs link, from the binaries themselves; then what
# the window needs at run time that no binary links: Qt's X11 platform
# plugin and the fonts it draws its texts with.
# libxlsxwriter is opened only when a workbook is written, so no binary
# names it: its package is named here, found from the file the build uses.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wine, fonts-wqy-microhei")
if(CECALC_XLSXWRITER_FILE)
  execute_process(COMMAND dpkg-query --search "${CECALC_XLSXWRITER_FILE}"
                  OUTPUT_VARIABLE xlsxwriter_owner RESULT_VARIABLE xlsxwriter_search
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT xlsxwriter_search EQUAL 0 OR NOT xlsxwriter_owner MATCHES "^([^:, ]+)")
    message(FATAL_ERROR "no Debian package holds ${CECALC_XLSXWRITER_FILE}")
  endif()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
