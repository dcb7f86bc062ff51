# uninstall.cmake - Removes what "cmake --install" put in place, as its manifest lists it.
#
#   cmake [-DMANIFEST=<build>/install_manifest.txt] -P tools/uninstall.cmake
#   cmake --build <build> --target uninstall          (the same for that build directory)
#
# Every file of the manifest goes, under $DESTDIR when that is set as it was for the install;
# nothing else is touched: directories stay, also when they are left empty. A listed file that
# is already gone is only reported. A file that cannot be removed fails the run.
if(NOT DEFINED MANIFEST)
  set(MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "uninstall: no ${MANIFEST}: nothing was installed from this build directory")
endif()

file(STRINGS "${MANIFEST}" files)
set(failed "")
foreach(file IN LISTS files)
  set(path "$ENV{DESTDIR}${file}")
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      message(STATUS "Not a file, kept: ${path}")
      continue()
    endif()
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
      list(APPEND failed "${path}")
    endif()
  else()
    message(STATUS "Not installed: ${path}")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n  " failed)
  message(FATAL_ERROR "uninstall: could not remove:\n  ${failed}")
endif()
