# The kinds of target that this tree has. Each function does nothing in a preset that does not build its kind.

# Adds every folder below the current one (or below the given one) that has a CMakeLists.txt.
function(tovra_add_folders)
    file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARGN}/*/CMakeLists.txt)
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH folder)
        add_subdirectory(${folder})
    endforeach()
endfunction()

# The warnings and include roots of our own code.
function(tovra_own_code target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Werror)
    # Built for speed throughout, the main image would not fit below the crash area. A boot spends little time in these.
    if(TOVRA_PORT STREQUAL "arm" AND CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/firmware/(cmb|datamodel|ds|tovra)")
        target_compile_options(${target} PRIVATE -Os $<$<COMPILE_LANGUAGE:CXX>:-mthumb>)
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/firmware)
    if(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/firmware")
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    endif()
endfunction()

# tovra_library(NAME SOURCES ... [ARM ...] [HOST ...] [DEPENDS ...])
# ARM and HOST are the sources of one port only. A library is built when something links it.
function(tovra_library name)
    cmake_parse_arguments(arg "" "" "SOURCES;ARM;HOST;DEPENDS" ${ARGN})
    string(TOUPPER ${TOVRA_PORT} port)
    add_library(${name} STATIC ${arg_SOURCES} ${arg_${port}})
    if(NOT TOVRA_PORT STREQUAL "arm")
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    target_link_libraries(${name} PUBLIC ${arg_DEPENDS})
    tovra_own_code(${name})
endfunction()

# A program with our own code's settings: tovra_program(NAME SOURCES ... [DEPENDS ...])
function(tovra_program name)
    cmake_parse_arguments(arg "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_DEPENDS})
    tovra_own_code(${name})
endfunction()

# The room for an image on the boot flash: up to the crash area, whose start the firmware's flash layout gives.
file(STRINGS ${PROJECT_SOURCE_DIR}/firmware/fs/mount/board_flash.h crash_region REGEX "kCrashFlashRegion{")
string(REGEX MATCH ", (0x[0-9A-Fa-f]+)}" crash_area "${crash_region}")
math(EXPR TOVRA_BOOT_AREA "${CMAKE_MATCH_1}")

# tovra_image(NAME SOURCES ... [DEPENDS ...]) gives build/images/NAME.elf and NAME.bin, and fails for an image that
# does not fit in the boot area.
function(tovra_image name)
    if(NOT TOVRA_VARIANT STREQUAL "arm")
        return()
    endif()
    set(images ${PROJECT_SOURCE_DIR}/build/images)
    tovra_program(${name} ${ARGN})
    set(check ${PROJECT_SOURCE_DIR}/cmake/check_image_size.cmake)
    set_target_properties(${name} PROPERTIES SUFFIX .elf RUNTIME_OUTPUT_DIRECTORY ${images} LINK_DEPENDS ${check})
    add_custom_command(TARGET ${name} POST_BUILD BYPRODUCTS ${images}/${name}.bin
                       COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${images}/${name}.bin
                       COMMAND ${CMAKE_COMMAND} -DIMAGE=${images}/${name}.bin -DELF=$<TARGET_FILE:${name}>
                               -DAREA=${TOVRA_BOOT_AREA} -P ${check})
endfunction()

# tovra_unit_test(NAME [THREADED] SOURCES ... [DEPENDS ...])
# Runs under ASan and UBSan, and with THREADED under TSan too. Each case has a process of its own.
function(tovra_unit_test name)
    cmake_parse_arguments(arg "THREADED" "" "SOURCES;DEPENDS" ${ARGN})
    if(TOVRA_VARIANT STREQUAL "asan" OR (TOVRA_VARIANT STREQUAL "tsan" AND arg_THREADED))
        tovra_program(${name} SOURCES ${arg_SOURCES} DEPENDS ${arg_DEPENDS} unit_main)
        # A case's files stay in its build: two checkouts that run the same case at once must not share them.
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                             PROPERTIES ENVIRONMENT "TEST_TMPDIR=${CMAKE_CURRENT_BINARY_DIR}")
    endif()
endfunction()

# tovra_target_test(NAME SOURCES ... [DEPENDS ...]) gives build/arm/target_tests/NAME.elf, which a pytest file runs.
function(tovra_target_test name)
    if(TOVRA_VARIANT STREQUAL "arm")
        tovra_program(${name} ${ARGN})
        target_link_libraries(${name} PRIVATE target_main)
        set_target_properties(${name} PROPERTIES SUFFIX .elf RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/target_tests)
    endif()
endfunction()

# tovra_fuzzer(NAME SOURCES ... [DEPENDS ...]) gives build/fuzz/fuzzers/NAME, seeded from tests/fuzz/corpus/NAME.
function(tovra_fuzzer name)
    if(TOVRA_VARIANT STREQUAL "fuzz")
        tovra_program(${name} ${ARGN})
        target_sources(${name} PRIVATE $<TARGET_OBJECTS:fuzz_start>)
        target_link_libraries(${name} PRIVATE cal_kernel)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
        add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz ${name} -seed=1 -runs=2000 -max_total_time=20)
    endif()
endfunction()
