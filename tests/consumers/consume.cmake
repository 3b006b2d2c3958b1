# Takes the globe module into one firmware project the way its users do, builds it, runs its
# program and checks that the program printed the module's known answers.
#
#   cmake -DWAY=project -DCONSUMER=DIR ... -P consume.cmake   configure, build and run a project
#   cmake -DWAY=install -DBUILD_TREE=DIR -DPREFIX=DIR -P ...  install the module's build
#   cmake -DWAY=pkg-config -DPREFIX=DIR ... -P consume.cmake  compile answers.c with pkg-config
#
# Every way takes BINARY, the folder to work in (made anew), and the build's C_COMPILER,
# CXX_COMPILER, C_FLAGS, CXX_FLAGS, LINKER_FLAGS and BUILD_TYPE, so that a consumer is built like
# the module it takes in. A project may also take GLOBE_REPOSITORY, PREFIX, TOOLCHAIN_FILE,
# DEVICE_DIR (the start-up code and memory map of a cross-built program) and EMULATOR (the command
# that runs it).

cmake_minimum_required(VERSION 3.21)

set(expected_answers "led_globe(119) = 65613\nmotor(-1) = 3\nled_write(15) = 65344\n")

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake)

function(check_answers)
    run(${EMULATOR} ${BINARY}/answers)
    if(NOT output STREQUAL expected_answers)
        message(FATAL_ERROR "the consumer printed\n${output}instead of\n${expected_answers}")
    endif()
    message("${output}")
endfunction()

file(REMOVE_RECURSE ${BINARY})
file(MAKE_DIRECTORY ${BINARY})
# Only what a consumer is given may be found: no CUnit or other package of this machine.
file(MAKE_DIRECTORY ${BINARY}/no-packages)
set(ENV{PKG_CONFIG_LIBDIR} ${BINARY}/no-packages)
set(ENV{PKG_CONFIG_PATH} "")

if(WAY STREQUAL "install")
    run(${CMAKE_COMMAND} --install ${BUILD_TREE} --prefix ${PREFIX})
elseif(WAY STREQUAL "pkg-config")
    set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/${LIBDIR}/pkgconfig)
    run(pkg-config --cflags --libs globe)
    separate_arguments(package_flags UNIX_COMMAND "${output}")
    separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
    separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
    run(${C_COMPILER} ${c_flags} ${CMAKE_CURRENT_LIST_DIR}/answers.c ${package_flags}
        ${linker_flags} -o ${BINARY}/answers)
    check_answers()
elseif(WAY STREQUAL "project")
    set(settings
        -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
    if(TOOLCHAIN_FILE)
        list(APPEND settings -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
    else()
        list(APPEND settings
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
            -DCMAKE_C_FLAGS=${C_FLAGS} -DCMAKE_CXX_FLAGS=${CXX_FLAGS}
            -DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS})
    endif()
    if(GLOBE_REPOSITORY)
        list(APPEND settings -DGLOBE_REPOSITORY=${GLOBE_REPOSITORY})
    endif()
    if(PREFIX)
        list(APPEND settings -DCMAKE_PREFIX_PATH=${PREFIX})
    endif()
    if(DEVICE_DIR)
        list(APPEND settings -DDEVICE_DIR=${DEVICE_DIR})
    endif()
    run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${BINARY} ${settings})
    run(${CMAKE_COMMAND} --build ${BINARY})
    # Nothing of the module's own tests may land in the consumer's ctest.
    run(${CMAKE_CTEST_COMMAND} --test-dir ${BINARY} --show-only)
    if(NOT output MATCHES "Total Tests: 0")
        message(FATAL_ERROR "the module added tests to the consumer:\n${output}")
    endif()
    check_answers()
else()
    message(FATAL_ERROR "consume.cmake: WAY must be project, install or pkg-config")
endif()
