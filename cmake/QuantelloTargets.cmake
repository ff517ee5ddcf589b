# Shared settings: warnings, sanitizers and the helpers that make one library per layer.

add_library(quantello_warnings INTERFACE)
# clang: a loop asked to be vectorised that cannot be under the sanitizers' instrumentation is no fault.
target_compile_options(quantello_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wno-unused-parameter -ffp-contract=off $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
    $<$<CXX_COMPILER_ID:Clang>:-Wno-pass-failed> $<$<BOOL:${WARNINGS_AS_ERRORS}>:-Werror>)

add_library(quantello_sanitizers INTERFACE)
if(ENABLE_SANITIZERS)
    # gcc's flow analysis under the sanitizers reports uninitialised members inside the standard library
    # (std::regex, std::function) that are not; the plain build keeps the warning.
    target_compile_options(quantello_sanitizers INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
    target_link_options(quantello_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(ENABLE_TSAN)
    # The OpenMP runtime is not built for ThreadSanitizer; its own tool (Archer, libarcher.so of the
    # runtime, loaded through OMP_TOOL_LIBRARIES by the tests) tells the checker how OpenMP
    # synchronises, so the parallel regions are checked as they run in the programs.
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ENABLE_TSAN needs clang (the OpenMP runtime's checker tool comes with it).")
    endif()
    get_filename_component(omp_dir "${OpenMP_omp_LIBRARY}" DIRECTORY)
    find_library(ARCHER_STATIC_LIBRARY NAMES libarcher_static.a HINTS ${omp_dir} REQUIRED)
    add_library(quantello_tsan_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/tsan/TsanOptions.cpp)
    target_compile_options(quantello_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(quantello_sanitizers INTERFACE -fsanitize=thread)
    target_link_libraries(quantello_sanitizers INTERFACE $<TARGET_OBJECTS:quantello_tsan_options>
        ${ARCHER_STATIC_LIBRARY})
endif()
if(BUILD_FUZZERS)
    # Coverage instrumentation for every library the fuzz targets reach, not only the targets.
    target_compile_options(quantello_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()

set(QUANTELLO_SRC_ROOT ${CMAKE_SOURCE_DIR}/src)

# quantello_add_layer(NAME DEPS dep...) : static library of every .cpp under src/NAME.
#
# Includes are rooted at src/ ("model/data/KJConj.h"), but no layer gets src/ itself as an include folder:
# each gets its own root, <build>/include/NAME, holding only the link NAME -> src/NAME. A layer thus sees
# its own headers and those of the layers it links (their roots come with them), and an include that
# reaches a higher layer fails to compile. tests/layering proves it.
function(quantello_add_layer name)
    cmake_parse_arguments(ARG "" "" "DEPS;PUBLIC_DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${QUANTELLO_SRC_ROOT}/${name}/*.cpp ${QUANTELLO_SRC_ROOT}/${name}/*.h)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${name} STATIC ${sources})
    set(root ${CMAKE_BINARY_DIR}/include/${name})
    set(link ${root}/${name})
    if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} target)
        if(NOT target STREQUAL ${QUANTELLO_SRC_ROOT}/${name})
            file(REMOVE ${link})
        endif()
    endif()
    if(NOT IS_SYMLINK ${link})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${QUANTELLO_SRC_ROOT}/${name} ${link} SYMBOLIC)
    endif()
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PRIVATE quantello_warnings PUBLIC quantello_sanitizers ${ARG_DEPS} ${ARG_PUBLIC_DEPS})
endfunction()

# quantello_add_gtest(NAME SOURCES... LIBS ...) : one GoogleTest program, its tests discovered by ctest.
function(quantello_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${name} PRIVATE quantello_warnings ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE QUANTELLO_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared"
        QUANTELLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUANTELLO_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
