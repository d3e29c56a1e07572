# The stand-in of the user's home that CTest gives every test (HOME):
#   cmake -DHOME_DIR=<folder> -DMODE=prepare -P userhome.cmake   empties it
#   cmake -DHOME_DIR=<folder> -DMODE=check -P userhome.cmake     fails, naming
#     what is there, when a test wrote into it
if(NOT HOME_DIR)
  message(FATAL_ERROR "userhome.cmake: HOME_DIR is not set")
endif()
if(MODE STREQUAL "prepare")
  file(REMOVE_RECURSE "${HOME_DIR}")
  file(MAKE_DIRECTORY "${HOME_DIR}")
elseif(MODE STREQUAL "check")
  file(GLOB_RECURSE found LIST_DIRECTORIES true "${HOME_DIR}/*" "${HOME_DIR}/.*")
  if(found)
    list(SORT found)
    list(LENGTH found n)
    list(SUBLIST found 0 20 shown)
    list(JOIN shown "\n  " text)
    message(FATAL_ERROR "The tests wrote ${n} entries into the user's home (${HOME_DIR}):\n  ${text}")
  endif()
  message(STATUS "The tests left the user's home (${HOME_DIR}) untouched")
else()
  message(FATAL_ERROR "userhome.cmake: MODE is prepare or check, not '${MODE}'")
endif()
