# Cross build for Windows with Debian's mingw-w64 toolchain (win32 thread model: nothing from
# winpthread is needed at run time). 32-bit (i686), the host's own platform, unless
# GLIMMER_WINDOWS_ARCH is x86_64 (a 64-bit check where 32-bit programs cannot run).
set(CMAKE_SYSTEM_NAME Windows)
if(NOT GLIMMER_WINDOWS_ARCH)
  set(GLIMMER_WINDOWS_ARCH i686)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${GLIMMER_WINDOWS_ARCH})
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLIMMER_WINDOWS_ARCH)

set(GLIMMER_MINGW_PREFIX ${GLIMMER_WINDOWS_ARCH}-w64-mingw32)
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
