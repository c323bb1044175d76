# Starts or stops the wineserver of a wine prefix, for the ctest fixture
# "wine": with one persistent server, each program run under wine takes
# some 50 ms instead of waiting for a server of its own to start and stop.
#   cmake -DACTION=start|stop -DPREFIX=... -DWINESERVER=... [-DWINEBOOT=...] -P wine_server.cmake
set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")
if(ACTION STREQUAL "start")
  # The server needs the prefix folder; wineboot then fills a new prefix
  # once, before the tests run side by side.
  # The server and the processes wineboot starts stay behind: they get no
  # pipe of ctest's, or ctest would wait for them to close it.
  file(MAKE_DIRECTORY "${PREFIX}")
  set(log "${PREFIX}/wineserver_start.log")
  execute_process(COMMAND "${WINESERVER}" -p INPUT_FILE /dev/null OUTPUT_FILE "${log}" ERROR_FILE "${log}")
  execute_process(COMMAND "${WINEBOOT}" -i INPUT_FILE /dev/null OUTPUT_FILE "${log}" ERROR_FILE "${log}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wineboot -i in ${PREFIX} failed: ${status}")
  endif()
elseif(ACTION STREQUAL "stop")
  execute_process(COMMAND "${WINESERVER}" -k)
else()
  message(FATAL_ERROR "ACTION must be start or stop")
endif()
