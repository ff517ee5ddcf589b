# The viewer's answers on the terminal, run without any display: --version and --help on standard
# output with exit code 0, an unknown option on standard error with exit code 2.
# -DVIEWER=<the quantello-viewer program>

function(run_viewer expected_code expected_out expected_err)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
        ${VIEWER} ${ARGN}
        RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    if(NOT code STREQUAL expected_code)
        message(FATAL_ERROR "quantello-viewer ${ARGN}: exit code ${code}, expected ${expected_code}\n${out}${err}")
    endif()
    if(NOT out MATCHES "${expected_out}")
        message(FATAL_ERROR "quantello-viewer ${ARGN}: standard output\n${out}\ndoes not match ${expected_out}")
    endif()
    if(NOT err MATCHES "${expected_err}")
        message(FATAL_ERROR "quantello-viewer ${ARGN}: standard error\n${err}\ndoes not match ${expected_err}")
    endif()
endfunction()

run_viewer(0 "^ORVA Quantello \\[viewer\\] v1\\.60\\.0211\n$" "^$" --version)
run_viewer(0 "^Usage: quantello-viewer \\[PROJECT\\.ztw\\]\n.*--version" "^$" --help)
run_viewer(2 "^$" "^quantello-viewer: unknown option '--bogus' \\(see --help\\)\n$" --bogus)
run_viewer(2 "^$" "only one project" a.ztw b.ztw)
