# Tests whose programs run under wine: the unit tests of a cross build for
# Windows, and the end-to-end tests of a host build that runs tunerip.exe
# (TUNERIP_WINE_PREFIX given). They all require the fixture "wine", one
# persistent wineserver for the whole run.
set(TUNERIP_TEST_PROPERTIES)
if(NOT TUNERIP_WINE_PREFIX)
  return()
endif()
set(TUNERIP_TEST_PROPERTIES FIXTURES_REQUIRED wine)
# A host build started by a cross build leaves the fixture to it.
option(TUNERIP_WINE_FIXTURE "Define the wineserver start and stop tests here" ON)
if(NOT TUNERIP_WINE_FIXTURE)
  return()
endif()
find_program(TUNERIP_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine REQUIRED)
find_program(TUNERIP_WINEBOOT NAMES wineboot REQUIRED)
foreach(action start stop)
  add_test(NAME wineserver_${action}
           COMMAND ${CMAKE_COMMAND} -DACTION=${action} -DPREFIX=${TUNERIP_WINE_PREFIX}
                   -DWINESERVER=${TUNERIP_WINESERVER} -DWINEBOOT=${TUNERIP_WINEBOOT}
                   -P ${CMAKE_CURRENT_LIST_DIR}/wine_server.cmake)
endforeach()
set_tests_properties(wineserver_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wineserver_stop PROPERTIES FIXTURES_CLEANUP wine)
