# The installation and the build tree's copy of it.
#
# cmake --install lays out, under the prefix:
#   bin/<program>                              the program (mc_program)
#   share/Kestrovan/<app>/                     the master copy of the per-user folders:
#     Documents/Samples/                         sample drawings
#     AppData/Posts/, AppData/*.dat, Dorv.ini    post files, libraries, a first profile
#     Install.dat                                the installation's stamp (time of install)
#     Help/                                      the help pages (contents, operations, index)
#   share/applications/quenvarcam.desktop      the desktop entry
#   share/icons/hicolor/scalable/apps/         its icon
# The program finds its master copy beside its own folder (<bin>/../share/Kestrovan/<app>/).
# The build tree has the same layout: programs go to <build>/bin/ and the share_tree target
# makes <build>/share/Kestrovan/<app>/ from data/, with a fresh stamp whenever data/ changes,
# so <build>/bin/<program> runs without installing.
set(MC_APP_NAME "quenvarCAM Milling")
set(MC_SHARE_DIR "share/Kestrovan/${MC_APP_NAME}")
set(MC_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(MC_LIBRARY_FILES itoollib.dat mtoollib.dat imatlib.dat mmatlib.dat Dorv.ini)

# --- the installation ----------------------------------------------------------------------------
install(DIRECTORY ${MC_DATA_DIR}/Samples DESTINATION "${MC_SHARE_DIR}/Documents")
install(DIRECTORY ${MC_DATA_DIR}/Posts DESTINATION "${MC_SHARE_DIR}/AppData")
install(DIRECTORY ${MC_DATA_DIR}/Help DESTINATION "${MC_SHARE_DIR}")
list(TRANSFORM MC_LIBRARY_FILES PREPEND ${MC_DATA_DIR}/ OUTPUT_VARIABLE library_paths)
install(FILES ${library_paths} DESTINATION "${MC_SHARE_DIR}/AppData")
install(FILES ${MC_DATA_DIR}/desktop/quenvarcam.desktop DESTINATION share/applications)
install(FILES ${MC_DATA_DIR}/desktop/quenvarcam.svg DESTINATION share/icons/hicolor/scalable/apps)
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
  \"-DSTAMP=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MC_SHARE_DIR}/Install.dat\"
  -P \"${PROJECT_SOURCE_DIR}/cmake/write_install_stamp.cmake\" COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MC_SHARE_DIR}/Install.dat\")")

# An executable of the program: built into <build>/bin/ and installed into bin/.
function(mc_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  install(TARGETS ${target} RUNTIME DESTINATION bin)
endfunction()

# --- the build tree's share folder -----------------------------------------------------------------
set(share_root "${CMAKE_BINARY_DIR}/${MC_SHARE_DIR}")
file(GLOB_RECURSE share_inputs CONFIGURE_DEPENDS ${MC_DATA_DIR}/Samples/* ${MC_DATA_DIR}/Posts/* ${MC_DATA_DIR}/Help/*)
add_custom_command(
  OUTPUT "${share_root}/Install.dat"
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${MC_DATA_DIR}/Samples "${share_root}/Documents/Samples"
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${MC_DATA_DIR}/Posts "${share_root}/AppData/Posts"
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${MC_DATA_DIR}/Help "${share_root}/Help"
  COMMAND ${CMAKE_COMMAND} -E copy ${library_paths} "${share_root}/AppData/"
  COMMAND ${CMAKE_COMMAND} "-DSTAMP=${share_root}/Install.dat" -P ${PROJECT_SOURCE_DIR}/cmake/write_install_stamp.cmake
  DEPENDS ${share_inputs} ${library_paths} ${PROJECT_SOURCE_DIR}/cmake/write_install_stamp.cmake
  COMMENT "The build tree's share folder"
  VERBATIM)
add_custom_target(share_tree ALL DEPENDS "${share_root}/Install.dat")
