# tarnwick_install_gzipped(<target> <destination> <file>...)
# Compresses each file with gzip -9n at build time (no name or time stamp in the gzip header,
# so a file always gives the same bytes, as Debian asks of manual pages and changelogs) into
# the current build folder, and installs the results to <destination>. <target> builds them and
# is part of the default build, so that an install or cpack always finds them.
find_program(GZIP_PROGRAM gzip REQUIRED)

function(tarnwick_install_gzipped target destination)
  set(outputs)
  foreach(source ${ARGN})
    get_filename_component(name ${source} NAME)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${GZIP_PROGRAM} -9n -c ${source} > ${output}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  install(FILES ${outputs} DESTINATION ${destination})
endfunction()
