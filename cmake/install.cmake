# cmake/install.cmake -- what "cmake --install" lays out under the prefix:
#
#   bin/zavi                                   the shell (shell/CMakeLists.txt)
#   lib/tcltk/graphnode<version>/              libgraphnode.so and its pkgIndex.tcl
#   lib/tcltk/bexil<version>/                  libbexil.so and its pkgIndex.tcl
#   share/man/mann/*.n, share/man/man1/zavi.1  the manual pages
#
# Each extension sits in a package directory of its own with an index script, the way any Tcl
# 8.6 interpreter finds packages: Debian's tclsh8.6 searches /usr/local/lib/tcltk and
# /usr/lib/tcltk, and for another prefix TCLLIBPATH names <prefix>/lib/tcltk.  Every version
# number is the project's own, from project() in the top-level CMakeLists.txt.

set(ZAVI_TCL_PKGDIR "lib/tcltk" CACHE STRING
    "Directory, relative to the install prefix, that holds the extensions' package directories")

# zavi_install_extension(target): installs lib<target>.so into <pkgdir>/<target><version>/
# with a pkgIndex.tcl that loads it and provides the package: the target's name with its first
# letter in upper case and the rest in lower case (graphnode -> Graphnode), the name that
# Tcl's load derives the init procedure from.
function(zavi_install_extension target)
  string(SUBSTRING "${target}" 0 1 first)
  string(SUBSTRING "${target}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  string(TOLOWER "${rest}" rest)
  set(ZAVI_PKG_NAME "${first}${rest}")
  set(ZAVI_PKG_VERSION "${PROJECT_VERSION}")
  set(ZAVI_PKG_FILE "lib${target}${CMAKE_SHARED_MODULE_SUFFIX}")
  set(index "${PROJECT_BINARY_DIR}/pkg/${target}/pkgIndex.tcl")
  configure_file("${PROJECT_SOURCE_DIR}/pkg/pkgIndex.tcl.in" "${index}" @ONLY)

  set(dir "${ZAVI_TCL_PKGDIR}/${target}${PROJECT_VERSION}")
  install(TARGETS ${target} LIBRARY DESTINATION "${dir}")
  install(FILES "${index}" DESTINATION "${dir}")
endfunction()

# The manual pages: section n for the commands, section 1 for the program.  Their version
# line is filled in here, into <build>/doc/.
set(ZAVI_MAN_PAGES graphnode.n syslog.n Crypt.n Require.n _loadc.n _loadt.n zavi.1)
set(ZAVI_VERSION "${PROJECT_VERSION}")
foreach(page IN LISTS ZAVI_MAN_PAGES)
  configure_file("${PROJECT_SOURCE_DIR}/doc/${page}" "${PROJECT_BINARY_DIR}/doc/${page}" @ONLY)
  string(REGEX REPLACE "^.*\\.([^.]+)$" "\\1" section "${page}")
  install(FILES "${PROJECT_BINARY_DIR}/doc/${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endforeach()
