# Installation and the Debian package.
#
#   cmake --install build --prefix /usr/local      (DESTDIR honoured)
#   cmake --build build --target package           build/quvix_<version>_<arch>.deb
#
# Programs go to bin, the manual pages (compressed as Debian wants them) to share/man, and the
# README, the licence, the changelog, the reference configuration, the templates, the demo
# station and the integration examples to share/doc/quvix.
include(GNUInstallDirs)

# The package's version is the program's own.
file(STRINGS ${CMAKE_SOURCE_DIR}/quvix/foundation/version.h quvix_version_line
     REGEX "kVersionShort\\[\\] = \"[^\"]+\"")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" QUVIX_VERSION "${quvix_version_line}")
if(NOT QUVIX_VERSION)
  message(FATAL_ERROR "no kVersionShort in quvix/foundation/version.h")
endif()

install(TARGETS quvix kelpa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# quvix.ctl(5) is made from the reference configuration at build time; the other pages are
# written by hand.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB reference_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/reference/*)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/man/quvix.ctl.5
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/man/make-quvix-ctl.py
          ${CMAKE_BINARY_DIR}/man/quvix.ctl.5
  DEPENDS ${CMAKE_SOURCE_DIR}/man/make-quvix-ctl.py ${reference_files}
          ${CMAKE_SOURCE_DIR}/quvix/foundation/version.h
  VERBATIM)

set(compressed_pages "")
foreach(page ${CMAKE_SOURCE_DIR}/man/quvix.1 ${CMAKE_SOURCE_DIR}/man/kelpa.1
        ${CMAKE_BINARY_DIR}/man/quvix.ctl.5 ${CMAKE_SOURCE_DIR}/man/quvix-templates.5)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${page} > ${gz}
    DEPENDS ${page}
    VERBATIM)
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND compressed_pages ${gz})
endforeach()
add_custom_target(manpages ALL DEPENDS ${compressed_pages})

# The changelog, compressed as Debian wants it for a package without a separate upstream
# version.
set(changelog_gz ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${changelog_gz}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/cmake/debian/changelog > ${changelog_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog_gz})

set(QUVIX_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/quvix)
install(FILES README.md DESTINATION ${QUVIX_DOCDIR})
install(FILES kelpa/README.md DESTINATION ${QUVIX_DOCDIR} RENAME README.kelpa.md)
install(FILES cmake/debian/copyright ${changelog_gz} DESTINATION ${QUVIX_DOCDIR})
# The demo station whole (its scripts without the execute bit: "bash run.sh ..."), with every
# manager template and a Kelpa.Cfg; the manual pages point at it.
install(DIRECTORY examples/reference examples/templates examples/integration examples/demo
        DESTINATION ${QUVIX_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quvix)
set(CPACK_PACKAGE_VERSION ${QUVIX_VERSION})
# The Maintainer field; a packager sets his own (-DQUVIX_MAINTAINER="Name <mail>").
set(QUVIX_MAINTAINER "quvix developers <quvix@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${QUVIX_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME quvix_${QUVIX_VERSION}_${CMAKE_SYSTEM_PROCESSOR}.deb)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from dpkg-shlibdeps (the C and C++ runtime, zlib, and ISA-L when the build links
# it); the archivers named in the
# example COMPRESS.CFG are recommended, the mailer it works with is suggested.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, unzip")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binkd")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet file-echo (TIC) processor and file-area cleaner")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "quvix tosses the files that a FidoNet mailer received with their TIC control
files: it checks sender, password, area, security, CRC-32 and dupes, files
each file into its area, records its description, forwards it with a fresh
TIC to the other links of the area through a BinkleyTerm-style outbound or
T-Mail file boxes, and announces new files and areas as echomail, netmail or
text. It also runs the file-echo manager, hatches local files and keeps the
outbound clean.
.
kelpa keeps file-area directories within limits of age, size and count.")
# Debian's architecture names (amd64, arm64) rather than the processor's (x86_64, aarch64).
find_program(DPKG_PROGRAM dpkg)
if(DPKG_PROGRAM)
  execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
                  OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
  set(CPACK_DEBIAN_FILE_NAME quvix_${QUVIX_VERSION}_${deb_arch}.deb)
endif()
# The package carries stripped programs; the build tree keeps its symbols.
set(CPACK_STRIP_FILES TRUE)
include(CPack)
