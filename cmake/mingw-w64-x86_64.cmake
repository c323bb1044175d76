# Cross-builds tunerip.exe for 64-bit Windows with mingw-w64 (the "posix"
# thread model of the Debian packages g++-mingw-w64-x86-64-posix). Test
# programs run under wine.
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TUNERIP_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TUNERIP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TUNERIP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TUNERIP_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TUNERIP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything the C and C++ runtimes and the thread library need is linked
# in: the programs need only the DLLs that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under wine, quietly, in a wine prefix of the build tree
# (TUNERIP_WINE_PREFIX) so that no setting of the user's own prefix reaches
# them, in a UTF-8 locale: wine reads a command line from Unix in the
# locale's character set.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TUNERIP_WINE NAMES wine64 wine)
  if(TUNERIP_WINE)
    if(NOT TUNERIP_WINE_PREFIX)
      set(TUNERIP_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all LC_ALL=C.UTF-8 WINEPREFIX=${TUNERIP_WINE_PREFIX} ${TUNERIP_WINE})
  endif()
endif()
