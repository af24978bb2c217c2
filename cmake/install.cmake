# cmake/install.cmake -- what "cmake --install" lays out under the prefix:
#
#   bin/zavi                                   the shell (shell/CMakeLists.txt)
#   bin/zavi-packages.tcl                      where the extensions are, for scripts to source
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
  set_property(GLOBAL APPEND PROPERTY ZAVI_PACKAGES
               "${ZAVI_PKG_NAME}|${ZAVI_PKG_VERSION}|${dir}|${ZAVI_PKG_FILE}")
endfunction()

# zavi_package_script(): writes zavi-packages.tcl twice from pkg/zavi-packages.tcl.in: into the
# build directory's root, naming the libraries there, and for the install, naming the package
# directories relative to the binary's directory (or as given, when ZAVI_TCL_PKGDIR is
# absolute).  Called once every extension is defined.
function(zavi_package_script)
  get_property(packages GLOBAL PROPERTY ZAVI_PACKAGES)
  set(build_rows "")
  set(install_rows "")
  foreach(row IN LISTS packages)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 version)
    list(GET row 2 dir)
    list(GET row 3 file)
    if(IS_ABSOLUTE "${dir}")
      set(relative "${dir}")
    else()
      file(RELATIVE_PATH relative "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${dir}")
    endif()
    string(APPEND build_rows "\n        ${name} ${version} . ${file}")
    string(APPEND install_rows "\n        ${name} ${version} {${relative}} ${file}")
  endforeach()
  set(ZAVI_PACKAGE_ROWS "${build_rows}\n")
  configure_file("${PROJECT_SOURCE_DIR}/pkg/zavi-packages.tcl.in"
                 "${PROJECT_BINARY_DIR}/zavi-packages.tcl" @ONLY)
  set(ZAVI_PACKAGE_ROWS "${install_rows}\n")
  configure_file("${PROJECT_SOURCE_DIR}/pkg/zavi-packages.tcl.in"
                 "${PROJECT_BINARY_DIR}/pkg/zavi-packages.tcl" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pkg/zavi-packages.tcl" DESTINATION "${CMAKE_INSTALL_BINDIR}")
endfunction()

# The manual pages: section n for the commands, section 1 for the program.  The pages in doc/
# hold no version; the copies in <build>/doc/, which are installed, get the project's version
# stamped into the empty version field of their .TH line.
set(ZAVI_MAN_PAGES graphnode.n syslog.n Crypt.n Require.n _loadc.n _loadt.n zavi.1)
foreach(page IN LISTS ZAVI_MAN_PAGES)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/doc/${page}")
  file(READ "${PROJECT_SOURCE_DIR}/doc/${page}" text)
  string(REGEX REPLACE "\n(\\.TH [^ ]+ [^ ]+ )\"\"" "\n\\1${PROJECT_VERSION}" text "${text}")
  file(WRITE "${PROJECT_BINARY_DIR}/doc/${page}" "${text}")
  string(REGEX REPLACE "^.*\\.([^.]+)$" "\\1" section "${page}")
  install(FILES "${PROJECT_BINARY_DIR}/doc/${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endforeach()
