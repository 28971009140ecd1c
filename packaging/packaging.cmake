# What the two Debian packages hold besides the programs and the desktop files,
# and how CPack builds them: `zolterra` (component window) and `zolterra-cli`
# (component cli), which needs no Qt. `cmake --install` installs both
# components, so `make install` puts the same files in place.

set(ZOLT_MAINTAINER "The Zolterra developers <developers@zolterra.invalid>")
# Each component: its package and its program.
set(ZOLT_PACKAGE_window zolterra)
set(ZOLT_PROGRAM_window zoltwork)
set(ZOLT_PACKAGE_cli zolterra-cli)
set(ZOLT_PROGRAM_cli zoltwork-cli)
set(_pkg_out ${PROJECT_BINARY_DIR}/packaging)
find_program(ZOLT_GZIP gzip REQUIRED)

install(FILES ${PROJECT_SOURCE_DIR}/cli/completion/zoltwork-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT cli)

# The copyright file, in Debian's machine-readable format, carries the licence
# text of LICENSE from its first paragraph after the notice.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
string(FIND "${_license}" "Permission is hereby granted" _start)
string(SUBSTRING "${_license}" ${_start} -1 _license)
string(STRIP "${_license}" _license)
string(REGEX REPLACE "\n\n" "\n.\n" _license "${_license}")
string(REGEX REPLACE "\n" "\n " _license "${_license}")
set(ZOLT_LICENSE_TEXT " ${_license}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${_pkg_out}/copyright @ONLY)

# Per component: the program's man page, compressed as Debian policy and man
# itself expect, and under share/doc/PACKAGE the copyright file and a
# changelog.gz made from CHANGELOG.md in Debian's format.
foreach(_component window cli)
    set(_package ${ZOLT_PACKAGE_${_component}})
    set(_program ${ZOLT_PROGRAM_${_component}})
    set(_page ${PROJECT_SOURCE_DIR}/docs/man/${_program}.1)
    add_custom_command(OUTPUT ${_pkg_out}/${_program}.1.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${_page} ${_pkg_out}/${_program}.1
        COMMAND ${ZOLT_GZIP} -9nf ${_pkg_out}/${_program}.1
        DEPENDS ${_page} VERBATIM)
    install(FILES ${_pkg_out}/${_program}.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${_component})

    set(_changelog ${_pkg_out}/${_package}/changelog)
    add_custom_command(OUTPUT ${_changelog}.gz
        COMMAND ${CMAKE_COMMAND} -DPACKAGE=${_package} -DMAINTAINER=${ZOLT_MAINTAINER}
                -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${_changelog}
                -P ${CMAKE_CURRENT_LIST_DIR}/debian-changelog.cmake
        COMMAND ${ZOLT_GZIP} -9nf ${_changelog}
        DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_LIST_DIR}/debian-changelog.cmake
        VERBATIM)
    install(FILES ${_changelog}.gz ${_pkg_out}/copyright
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${_component})
    list(APPEND _pkg_files ${_pkg_out}/${_program}.1.gz ${_changelog}.gz)
endforeach()
add_custom_target(zolt_packaging_files ALL DEPENDS ${_pkg_files})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zolterra)
set(CPACK_PACKAGE_VENDOR "The Zolterra developers")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL window cli)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZOLT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME ${ZOLT_PACKAGE_window})
set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${ZOLT_PACKAGE_cli})
# The window program opens documents through the desktop's opener, and
# shows Qt's own dialog texts in the user's language from Qt's translations.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")

# The first line is the synopsis; an empty line parts paragraphs.
set(CPACK_COMPONENT_WINDOW_DESCRIPTION [=[uuencoder and decoder for mail and news postings
Zolterra turns any file into uuencoded text and turns uuencoded text back
into files. It decodes mail and news postings that hold any number of
encoded files, joins files split into several parts with headers between
them, and checks per-line checksums, the size record and the length of
every file it writes. A file that already exists is never replaced
without asking.

This package holds the window program, zoltwork: a single window with a
message log that shows every step, warning and error. Files are chosen
from the File menu, dropped on the window, or opened from the file
manager, which offers Zolterra for uuencoded files.

The console program is in the package zolterra-cli.]=])
set(CPACK_COMPONENT_CLI_DESCRIPTION [=[uuencoder and decoder for mail and news postings (console)
Zolterra turns any file into uuencoded text and turns uuencoded text back
into files. It decodes mail and news postings that hold any number of
encoded files, joins files split into several parts with headers between
them, and checks per-line checksums, the size record and the length of
every file it writes.

This package holds the console program, zoltwork-cli, which shares all
of its work with the window program and needs neither a display nor Qt.
It reads standard input and writes standard output, so it serves in
scripts and pipes on servers.

The window program is in the package zolterra.]=])

include(CPack)
