# Checks a release firmware image against the SHA-256 list kept in the tree, at build time:
#
#   cmake -DIMAGE=<path/to/ID.hex> -DLIST=<firmware-sha256.txt> -P CheckImageDigest.cmake
#
# The list holds one line per image, "<sha256>  <ID>.hex" as sha256sum writes it, and comments
# after '#'. An image that the list does not name, or whose bytes (as given, line end and all)
# have another digest, stops the build naming the file: a payload corrupted or swapped on its
# way to the build would otherwise pass every check of its form.
if(NOT IMAGE OR NOT LIST)
  message(FATAL_ERROR "usage: cmake -DIMAGE=<image.hex> -DLIST=<firmware-sha256.txt> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT EXISTS "${IMAGE}")
  message(FATAL_ERROR "firmware image refused: ${IMAGE}: cannot be read")
endif()
if(NOT EXISTS "${LIST}")
  message(FATAL_ERROR "firmware image refused: ${IMAGE}: the SHA-256 list ${LIST} cannot be read")
endif()

get_filename_component(name "${IMAGE}" NAME)
file(SHA256 "${IMAGE}" actual)
file(STRINGS "${LIST}" lines)
set(listed "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  # sha256sum marks a file read in binary mode with '*' before its name.
  if(line MATCHES "^([0-9A-Fa-f]+)[ \t]+\\*?(.+)$" AND CMAKE_MATCH_2 STREQUAL name)
    if(listed)
      message(FATAL_ERROR "firmware image refused: ${IMAGE}: the SHA-256 list ${LIST} names ${name} twice")
    endif()
    string(TOLOWER "${CMAKE_MATCH_1}" listed)
  endif()
endforeach()

if(NOT listed)
  message(FATAL_ERROR "firmware image refused: ${IMAGE}: not in the SHA-256 list ${LIST}")
endif()
if(NOT listed STREQUAL actual)
  message(FATAL_ERROR "firmware image refused: ${IMAGE}: SHA-256 ${actual}, but the list ${LIST} gives ${listed}")
endif()
