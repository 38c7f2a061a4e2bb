# Build settings that every target of this project takes PRIVATE, and the
# include root that makes a part's headers visible only to what links it.

add_library(kalvir_warnings INTERFACE)
target_compile_options(kalvir_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wformat=2 -Wno-format-nonliteral
  # GCC 12 at -O3 reports std::string concatenations inside libstdc++ as
  # overlapping copies: a known false alarm.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
  $<$<BOOL:${KALVIR_WERROR}>:-Werror>)

add_library(kalvir_options INTERFACE)
# Debug checks of the real-mode accessor stay on in the default build type.
target_compile_options(kalvir_options INTERFACE $<$<CONFIG:RelWithDebInfo>:-UNDEBUG>)
if(KALVIR_SANITIZE)
  target_compile_options(kalvir_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kalvir_options INTERFACE -fsanitize=address,undefined)
endif()

if(KALVIR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KALVIR_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage for every part; the fuzz targets link libFuzzer itself.
  target_compile_options(kalvir_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kalvir_options INTERFACE -fsanitize=address,undefined)
endif()

# kalvir_part(<target> <folder>...): the target builds with the project's
# settings, and its headers are included as "<folder>/<name>.h" through an
# include root of its own in the build tree. A target reaches a header only
# when it links the part that owns it.
function(kalvir_part target)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:kalvir_warnings> $<BUILD_INTERFACE:kalvir_options>)
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(folder IN LISTS ARGN)
    cmake_path(GET folder PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>
                                                $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  endif()
endfunction()

# An executable with the project's settings that owns no headers.
function(kalvir_program target)
  target_link_libraries(${target} PRIVATE kalvir_warnings kalvir_options)
endfunction()
