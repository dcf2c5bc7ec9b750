# Cross build for 32-bit Windows with Debian's mingw-w64 i686 toolchain (win32 thread model:
# nothing from winpthread is needed at run time).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(GLIMMER_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${GLIMMER_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${GLIMMER_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${GLIMMER_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GLIMMER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 double arithmetic, as on the 64-bit build: the x87 unit's wider registers would round
# single- and double-precision steps differently.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The C and C++ runtimes linked in: the files need nothing beyond the system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
