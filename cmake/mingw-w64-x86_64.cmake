# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers, the
# flavour whose threads are winpthreads (std::thread and std::mutex need it).
# The libraries come from scripts/windows-deps.sh; VEXA_WINDOWS_PREFIX names
# the prefix it printed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(vexa_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${vexa_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vexa_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${vexa_mingw}-windres)

if(NOT VEXA_WINDOWS_PREFIX AND DEFINED ENV{VEXA_WINDOWS_PREFIX})
  set(VEXA_WINDOWS_PREFIX "$ENV{VEXA_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${vexa_mingw} ${VEXA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the files of the Windows libraries, never this machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${VEXA_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${vexa_mingw}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# Static archives only: nothing but the program itself ships.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# The C and C++ runtimes and winpthreads go into each executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(VEXA_WINE wine)
if(VEXA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXA_WINE})
endif()
