# Adds every immediate subdirectory that has a CMakeLists.txt, in name order,
# so that a new area only needs its own CMakeLists.txt.
function(kestrel_add_all_subdirectories)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kestrel_library(name SOURCES... DEPS...): one static (PIC) library per
# folder. Every such library is linked whole into libkestrel.so. A library of
# headers alone (no SOURCES) is an interface library; where programs share
# libkestrel.so, they take that one library in its place, as for the others.
function(kestrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY KESTREL_HEADER_PARTS ${name})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY KESTREL_PARTS ${name})
  # Programs that link libkestrel.so in place of the parts still compile
  # against the headers of the system libraries the parts use. Our own
  # libraries are the kestrel_* and tk_* ones.
  if(KESTREL_SHARED_PROGRAMS)
    foreach(dep ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
      if(NOT dep MATCHES "^(kestrel|tk)_")
        target_link_libraries(kestrel PUBLIC ${dep})
      endif()
    endforeach()
  endif()
endfunction()

# kestrel_link_parts(target scope deps...): links deps; where programs share
# libkestrel.so (KESTREL_SHARED_PROGRAMS), the renderer's own libraries among
# them become that one library, so no program carries a copy of its own.
function(kestrel_link_parts target scope)
  set(deps ${ARGN})
  if(KESTREL_SHARED_PROGRAMS)
    get_property(parts GLOBAL PROPERTY KESTREL_PARTS)
    get_property(header_parts GLOBAL PROPERTY KESTREL_HEADER_PARTS)
    list(APPEND parts ${header_parts})
    set(deps)
    set(uses_parts OFF)
    foreach(dep ${ARGN})
      if(dep IN_LIST parts)
        set(uses_parts ON)
      else()
        list(APPEND deps ${dep})
      endif()
    endforeach()
    if(uses_parts)
      list(APPEND deps kestrel)
    endif()
  endif()
  target_link_libraries(${target} ${scope} ${deps})
endfunction()

# kestrel_test(name SOURCES... DEPS...): a GoogleTest binary registered with ctest.
function(kestrel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kestrel_link_parts(${name} PRIVATE ${ARG_DEPS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# kestrel_bench(name SOURCES... DEPS...): a Google Benchmark program.
function(kestrel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
