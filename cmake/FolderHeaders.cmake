# A library shows the rest of the build only the headers of its own folder. Each library gets a
# folder of links in the build tree, <build>/headers/<target>/<folder>/<header>.h, and that folder
# is its public include path; the project's root is no include path of any library. A file can
# then include another folder's header only through a library it links, so an include that the
# links do not allow fails to compile, and the links say what each library may include.
#
#   tarnwick_folder_headers(<target> <folder> [<header> ...])
#
# Without headers, every header directly in <folder> (its sub-folders are libraries of their own).
function(tarnwick_folder_headers target folder)
  set(root "${CMAKE_BINARY_DIR}/headers/${target}")
  if(ARGN)
    set(headers "")
    foreach(name ${ARGN})
      list(APPEND headers "${PROJECT_SOURCE_DIR}/${folder}/${name}")
    endforeach()
  else()
    file(GLOB headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.h")
  endif()
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}/${folder}")
  foreach(header ${headers})
    get_filename_component(name "${header}" NAME)
    file(CREATE_LINK "${header}" "${root}/${folder}/${name}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
