# The Debian package: cpack -G DEB in the build folder (or the "package" target)
# makes norvane_<version>_<arch>.deb, installed under /usr. Only what install()
# names goes in: test programs and benchmarks stay out.
find_program(DPKG_PROGRAM dpkg)
if(DPKG_PROGRAM)
  execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
                  OUTPUT_VARIABLE norvane_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  set(norvane_deb_arch amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "norvane-ar")
set(CPACK_PACKAGE_CONTACT "norvane-ar maintainers <maintainers@norvane.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "accounts receivable: client maintenance and statements of account")
# CPack puts the summary first and indents the rest; a blank line parts paragraphs.
set(CPACK_PACKAGE_DESCRIPTION "The Norvane accounts-receivable ledger keeps a company's clients and makes
their statements of account: printed, previewed, exported (PDF, RTF, HTML,
text) or sent by e-mail, with aging and interest on overdue invoices.

It holds the host program norvane with its two screens in English and
French, norvane-statements for statements without a screen (for instance
a monthly scheduled run) and norvane-admin to set up an installation.
Company data lives in SQLite files or in a PostgreSQL database.")
set(CPACK_DEBIAN_FILE_NAME "norvane_${PROJECT_VERSION}_${norvane_deb_arch}.deb")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${norvane_deb_arch})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://norvane.example/")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The libraries' own dependencies are read off the binaries; the packages named
# here are loaded at run time or used by file name: the window system plugin and
# the metric-compatible fonts that statements are measured with, and the
# database client library of the PostgreSQL data engine.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${NORVANE_INSTALL_LIBDIR})
# French texts of Qt's own dialogs (print, file, message boxes) come from
# qt6-translations-l10n; adduser makes the office's group in postinst.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libpq5, fonts-liberation2, qt6-translations-l10n, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups, poppler-utils")
# Our own maintainer scripts (the office's group and the month-end service's
# user). They also keep out the ldconfig calls CPack would write for libraries
# under /usr/lib: ours are private, found by run path, so neither a call nor
# an ldconfig trigger is needed.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
include(CPack)
