# tovra_flatbuffers(TARGET SCHEMA...) generates "FOLDER/NAME_generated.h" from each NAME.fbs of a firmware folder.
# The tools generate their Python from the same files (tools/tovractl/schemas.py).
function(tovra_flatbuffers target)
    find_program(FLATC flatc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    foreach(schema IN LISTS ARGN)
        cmake_path(GET schema STEM name)
        add_custom_command(OUTPUT ${name}_generated.h DEPENDS ${schema}
                           COMMAND ${FLATC} --cpp --scoped-enums --no-warnings ${CMAKE_CURRENT_SOURCE_DIR}/${schema})
        target_sources(${target} PRIVATE ${name}_generated.h)
    endforeach()
    target_include_directories(${target} SYSTEM PUBLIC ${PROJECT_BINARY_DIR}/firmware)
endfunction()
