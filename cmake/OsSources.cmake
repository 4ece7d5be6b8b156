# One source tree for Linux and Windows: where a seam has a side for each operating system, the
# two sit beside each other as Posix<Name>.cpp and Win<Name>.cpp, and the build takes the one of
# the system it builds for. Everything else is built on both.
#
#   tarnwick_os_sources(<list variable>)
#
# drops from the list the files of the other system.
function(tarnwick_os_sources list_var)
  set(kept "")
  foreach(file IN LISTS ${list_var})
    get_filename_component(name "${file}" NAME)
    if(WIN32 AND name MATCHES "^Posix")
      continue()
    elseif(NOT WIN32 AND name MATCHES "^Win[A-Z]")
      continue()
    endif()
    list(APPEND kept "${file}")
  endforeach()
  set(${list_var} "${kept}" PARENT_SCOPE)
endfunction()
