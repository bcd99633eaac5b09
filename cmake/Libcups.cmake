# libcups as a reference reader for tests and benchmarks only; never linked
# into the library or the application. Defines the target PkgConfig::LIBCUPS.
if(NOT TARGET PkgConfig::LIBCUPS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBCUPS IMPORTED_TARGET cups)
  if(NOT LIBCUPS_FOUND)
    # Debian 12's libcups2-dev has cups-config but no cups.pc.
    find_library(CUPS_LIBRARY cups REQUIRED)
    find_path(CUPS_INCLUDE_DIR cups/ipp.h REQUIRED)
    add_library(PkgConfig::LIBCUPS UNKNOWN IMPORTED)
    set_target_properties(PkgConfig::LIBCUPS PROPERTIES IMPORTED_LOCATION ${CUPS_LIBRARY}
                          INTERFACE_INCLUDE_DIRECTORIES ${CUPS_INCLUDE_DIR})
  endif()
endif()
