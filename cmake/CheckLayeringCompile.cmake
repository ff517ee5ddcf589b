# Builds two probes of tests/layering in BUILD_DIR: SEES must compile (the layer sees its own headers and
# those below it), CANNOT must fail because HEADER, of a higher layer, is not found.
function(build_probe target out_rc out_text)
    set(config_args "")
    if(CONFIG)
        set(config_args --config ${CONFIG})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} ${config_args} --target ${target}
        RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
    set(${out_rc} ${rc} PARENT_SCOPE)
    set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

build_probe(${SEES} rc text)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The probe ${SEES} does not compile, so the other proves nothing:\n${text}")
endif()

build_probe(${CANNOT} rc text)
if(rc EQUAL 0)
    message(FATAL_ERROR "${CANNOT} compiled: ${HEADER} is visible to a layer below it.")
endif()
# gcc: "<header>: No such file or directory"; clang: "'<header>' file not found".
string(FIND "${text}" "${HEADER}: No such file or directory" gcc_at)
string(FIND "${text}" "'${HEADER}' file not found" clang_at)
if(gcc_at EQUAL -1 AND clang_at EQUAL -1)
    message(FATAL_ERROR "${CANNOT} failed, but not because ${HEADER} was not found:\n${text}")
endif()
message(STATUS "${HEADER} is not visible to ${CANNOT}, as it should be.")
