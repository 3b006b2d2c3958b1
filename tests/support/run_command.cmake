# SPDX-License-Identifier: MIT
#
# run(COMMAND...): runs a command from a CMake script and stops the script, with the command and
# all it wrote, if it fails; what it wrote to standard output is left in `output`.

function(run)
    execute_process(COMMAND ${ARGV} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(failed)
        string(REPLACE ";" " " command "${ARGV}")
        message(FATAL_ERROR "${command}\nfailed (${failed}):\n${out}${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()
