# The Windows programs as a folder that runs on its own: both programs with their icon, manifest
# and version resource, and every library and plugin they load. `cmake --install` fills the
# folder; scripts/windows.sh turns it into the installer and the zip.

# The icon, the manifest and the version resource of one program.
function(tarnwick_windows_resources target name description)
  set(TARNWICK_RC_NAME "${name}")
  set(TARNWICK_RC_DESCRIPTION "${description}")
  set(TARNWICK_RC_VERSION "${PROJECT_VERSION}.0")
  set(TARNWICK_ICON_FILE "${PROJECT_SOURCE_DIR}/resources/windows/tarnwick.ico")
  set(TARNWICK_MANIFEST_FILE "${CMAKE_BINARY_DIR}/windows/${name}.manifest")
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/tarnwick.manifest
                 ${TARNWICK_MANIFEST_FILE} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/tarnwick.rc.in
                 ${CMAKE_BINARY_DIR}/windows/${name}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/windows/${name}.rc)
endfunction()

tarnwick_windows_resources(tarnwick tarnwick "Tarnwick firmware updater")
tarnwick_windows_resources(tarnwick-cli tarnwick-cli "Tarnwick firmware updater, terminal front end")
# The window is a windowed program: no console opens beside it.
set_target_properties(tarnwick PROPERTIES WIN32_EXECUTABLE ON)

# What the programs load, from the Qt folder and the MinGW runtime of the compiler.
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_dll)
  get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(qt_bin_dir "${qt_core_dll}" DIRECTORY)
get_filename_component(qt_root_dir "${qt_bin_dir}" DIRECTORY)
set(qt_plugin_dir "${qt_root_dir}/plugins")

set(TARNWICK_MINGW_RUNTIME_DIRS
    "/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
    CACHE STRING "Folders holding libstdc++-6.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll")
set(runtime_dlls "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  find_file(${dll}_path ${dll} PATHS ${TARNWICK_MINGW_RUNTIME_DIRS} NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  list(APPEND runtime_dlls ${${dll}_path})
endforeach()

set(TARNWICK_WINDOWS_QT_DLLS Core Gui Widgets Network)
set(qt_dlls "")
foreach(module ${TARNWICK_WINDOWS_QT_DLLS})
  list(APPEND qt_dlls "${qt_bin_dir}/Qt6${module}.dll")
endforeach()

install(FILES ${qt_dlls} ${runtime_dlls} DESTINATION .)
# The window's platform, the system's look, TLS through Windows' own Schannel (the certificate
# store of the system), and the icon format of the window's icon.
install(FILES ${qt_plugin_dir}/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${qt_plugin_dir}/styles/qwindowsvistastyle.dll DESTINATION styles)
install(FILES ${qt_plugin_dir}/tls/qschannelbackend.dll ${qt_plugin_dir}/tls/qcertonlybackend.dll
        DESTINATION tls)
install(FILES ${qt_plugin_dir}/imageformats/qico.dll DESTINATION imageformats)
install(FILES ${PROJECT_SOURCE_DIR}/resources/windows/tarnwick.ico DESTINATION .)
