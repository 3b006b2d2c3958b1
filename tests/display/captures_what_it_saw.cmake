# SPDX-License-Identifier: MIT
#
# display_watch --capture on the fault fixture: the file is JSON of format "globe-capture-1" with
# the firmware's rate and sequence, each column as the pins showed it and the wrong column among its
# faults; a trace that cannot be read, or a capture that cannot be written whole, leaves the older
# capture as it was.
#
#   cmake -DWATCH=display_watch -DIMAGE=FILE -DFIXTURES=DIR -DBINARY=DIR -DFAULTS=FAULT_LIBRARY
#         -P captures_what_it_saw.cmake
cmake_minimum_required(VERSION 3.21)

file(REMOVE_RECURSE ${BINARY})
file(MAKE_DIRECTORY ${BINARY})
set(capture ${BINARY}/faults.json)
execute_process(COMMAND ${WATCH} --image ${IMAGE} --capture ${capture}
        ${FIXTURES}/display_trace_faults.txt
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 1)
    message(FATAL_ERROR "display_watch --capture ended with ${result}, not 1:\n${err}")
endif()
file(READ ${capture} json)
function(expect_json expected)
    string(JSON value ERROR_VARIABLE problem GET "${json}" ${ARGN})
    if(problem OR NOT value STREQUAL expected)
        string(REPLACE ";" " " path "${ARGN}")
        message(FATAL_ERROR "${capture}: ${path} is '${value}' (${problem}), not '${expected}':\n${json}")
    endif()
endfunction()
expect_json(globe-capture-1 format)
expect_json(200 columns_per_revolution globe)
expect_json(100 columns_per_revolution banner)
# The firmware's timing, from the image's display record: the example's 25 revolutions a second,
# the globe for 75 revolutions, then the banner for 50.
expect_json(25 firmware revolutions_per_second)
expect_json(200 firmware slots globe)
expect_json(100 firmware slots banner)
expect_json(globe firmware sequence 0 picture)
expect_json(75 firmware sequence 0 revolutions)
expect_json(banner firmware sequence 1 picture)
expect_json(50 firmware sequence 1 revolutions)
expect_json(globe revolutions 0 picture)
string(JSON columns LENGTH "${json}" revolutions 0 columns)
if(NOT columns EQUAL 8)
    message(FATAL_ERROR "${capture}: ${columns} columns, not the trace's 8:\n${json}")
endif()
# Column 2 lit its top LED where the globe is dark; column 4 showed 0x0200 at the slot's end.
expect_json(1 revolutions 0 columns 2)
expect_json(512 revolutions 0 columns 4)
expect_json(0 faults 0 revolution)
expect_json(2 faults 0 column)
expect_json(1 faults 0 seen)
expect_json(0 faults 0 expected)
expect_json("LEDs 0x0001, expected 0x0000" faults 0 what)
expect_json("the trace ends after 8 of 200 slots" faults 3 what)
expect_json(8 faults 3 column)

# All or nothing: an unreadable trace leaves the capture as it was, and no other file beside it.
execute_process(COMMAND ${WATCH} --image ${IMAGE} --capture ${capture} ${BINARY}/no-such-trace
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
file(WRITE ${BINARY}/bad.txt "nrf51_timer_write timer 0 write addr 0x140 data 0x0 size 4\nnrf51_gpio_write offset\n")
execute_process(COMMAND ${WATCH} --image ${IMAGE} --capture ${capture} ${BINARY}/bad.txt
    RESULT_VARIABLE bad_result OUTPUT_QUIET ERROR_QUIET)
file(READ ${capture} after)
file(GLOB left ${BINARY}/.*)
if(NOT result EQUAL 2 OR NOT bad_result EQUAL 2 OR NOT after STREQUAL json OR left)
    message(FATAL_ERROR "an unreadable trace (status ${result} and ${bad_result}) changed the "
        "capture or left ${left}")
endif()
message("${json}")

# A capture that cannot be written whole is not put in place: its writes failing (a file-size limit
# of 0, SIGXFSZ ignored, so that each write fails with EFBIG) or its sync (the fault library), the
# status is 2, the error named, the older capture as it was and no file left beside it.
file(MAKE_DIRECTORY ${BINARY}/failing)
file(WRITE ${BINARY}/failing/kept.json "an older capture")
set(faulted ${CMAKE_COMMAND} -E env LD_PRELOAD=${FAULTS} GLOBE_FAULT=fsync:1:EIO
    "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:verify_asan_link_order=0")
foreach(way "limit;File too large" "sync;Input/output error")
    list(GET way 0 name)
    list(GET way 1 error)
    if(name STREQUAL "limit")
        # Newlines, not semicolons, which would split the list.
        set(command sh -c "trap '' XFSZ\nulimit -f 0\nexec \"\$0\" \"\$@\"" ${WATCH})
    else()
        set(command ${faulted} ${WATCH})
    endif()
    execute_process(COMMAND ${command} --image ${IMAGE} --capture ${BINARY}/failing/kept.json
            ${FIXTURES}/display_trace_faults.txt
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
    file(READ ${BINARY}/failing/kept.json kept)
    file(GLOB left RELATIVE ${BINARY}/failing ${BINARY}/failing/*)
    file(GLOB hidden RELATIVE ${BINARY}/failing ${BINARY}/failing/.*)
    string(FIND "${err}" "kept.json: ${error}" said)
    if(NOT result EQUAL 2 OR said EQUAL -1 OR NOT kept STREQUAL "an older capture"
            OR NOT left STREQUAL "kept.json" OR hidden)
        message(FATAL_ERROR "a capture whose ${name} failed ended with ${result}, not 2 and "
            "'${error}', or was put in place ('${kept}'), or left ${left} ${hidden}:\n${err}")
    endif()
endforeach()

# A symbolic link stays a link, and the file it names gets the capture; a FIFO, which no rename can
# write to, is refused and left as it was.
file(MAKE_DIRECTORY ${BINARY}/real)
file(WRITE ${BINARY}/real/named.json "old")
file(CREATE_LINK real/named.json ${BINARY}/link.json SYMBOLIC)
execute_process(COMMAND ${WATCH} --image ${IMAGE} --capture ${BINARY}/link.json
        ${FIXTURES}/display_trace_faults.txt
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
file(READ ${BINARY}/real/named.json named)
if(NOT result EQUAL 1 OR NOT IS_SYMLINK ${BINARY}/link.json OR NOT named STREQUAL json)
    message(FATAL_ERROR "a capture through a link (status ${result}) did not write the file it "
        "names, or replaced the link:\n${err}")
endif()
execute_process(COMMAND mkfifo ${BINARY}/fifo.json COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WATCH} --image ${IMAGE} --capture ${BINARY}/fifo.json
        ${FIXTURES}/display_trace_faults.txt
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
string(FIND "${err}" "cannot write ${BINARY}/fifo.json: not a regular file" said)
execute_process(COMMAND test -p ${BINARY}/fifo.json RESULT_VARIABLE not_a_fifo)
if(NOT result EQUAL 2 OR said EQUAL -1 OR not_a_fifo)
    message(FATAL_ERROR "a capture onto a FIFO ended with ${result}, not 2 and the reason, or "
        "replaced the FIFO:\n${err}")
endif()
