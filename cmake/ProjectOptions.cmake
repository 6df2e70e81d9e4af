# Compiler settings shared by every target of the project.
add_library(vexa_options INTERFACE)
target_compile_options(vexa_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
  $<$<BOOL:${VEXA_WERROR}>:-Werror>)
target_include_directories(vexa_options INTERFACE ${PROJECT_SOURCE_DIR})

# The operating system's calls stay in a few sources, each a twin of one for
# the other system: name_posix.cpp and name_windows.cpp.
if(WIN32)
  set(VEXA_SYSTEM windows)
  target_compile_definitions(vexa_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX
                             _WIN32_WINNT=0x0A00)
  # The libraries' headers lie in one folder, as in /usr/include on Linux,
  # where the internal headers that include libcurl's find them.
  target_include_directories(vexa_options SYSTEM INTERFACE "${VEXA_WINDOWS_PREFIX}/include")
  # ICU is static there, its data linked into each program.
  find_package(ICU REQUIRED COMPONENTS uc data)
  set_property(TARGET ICU::uc APPEND PROPERTY
               INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)
  set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::data)
else()
  set(VEXA_SYSTEM posix)
endif()
