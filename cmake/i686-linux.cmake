# Cross build for 32-bit x86 Linux with Debian's i686 cross compiler: the module, the loader
# check and the unit tests that need no renderer (configure with -DGLIMMER_RENDERER=OFF; Embree
# is 64-bit only). A kernel may run no 32-bit program natively (CI machines often do not), so
# the programs run under qemu's user-mode emulator; CTest and the tests' discovery put it in
# front of every test.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(GLIMMER_I686_ROOT /usr/i686-linux-gnu)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH ${GLIMMER_I686_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Header-only: the build machine's package serves every target.
set(nlohmann_json_DIR /usr/share/cmake/nlohmann_json)

# The Windows build's arithmetic: SSE2 doubles, not the x87 unit's wider registers, which would
# round single- and double-precision steps differently from the 64-bit build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The programs are linked dynamically, like the module they load. A statically linked loader
# can dlopen the module, but the module then brings a second C library into the process, found
# wherever the machine keeps one. qemu takes the dynamic loader from the cross toolchain's
# folder (-L), and LD_LIBRARY_PATH sends it to that folder's C and C++ runtimes, the ones the
# programs were linked against, rather than to an i386 runtime installed on the machine.
#
# The emulated processor has no AVX2, so the programs take their plain paths. qemu 7.2 reads
# a gather's index register 4 (xmm4/ymm4) as "no index" and loads the first element into every
# lane, which a processor never does; the vector paths are checked at 64 bits on the processor
# itself, and the 32-bit Windows module's widest one under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386-static -cpu max,-avx2 -L ${GLIMMER_I686_ROOT}
  -E LD_LIBRARY_PATH=${GLIMMER_I686_ROOT}/lib)
