# Writes an installation stamp (Install.dat): section Time with lTime, the seconds since
# 1970 now, and sTime, the same time as calendar text for people. Left read-only.
# Usage: cmake -DSTAMP=<path of Install.dat> -P write_install_stamp.cmake
if(NOT STAMP)
  message(FATAL_ERROR "STAMP is not set")
endif()
string(TIMESTAMP seconds "%s" UTC)
string(TIMESTAMP calendar "%a %b %d %H:%M:%S %Y")
get_filename_component(folder "${STAMP}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(REMOVE "${STAMP}")
file(WRITE "${STAMP}" "[Time]\nlTime=${seconds}\nsTime=${calendar}\n")
file(CHMOD "${STAMP}" PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
