# SPDX-License-Identifier: MIT
#
# Takes the globe module into one firmware project the way its users do, builds it, runs its
# program and checks that the program printed the module's known answers.
#
#   cmake -DWAY=project -DCONSUMER=DIR ... -P consume.cmake   configure, build and run a project
#   cmake -DWAY=make -DGLOBE_REPOSITORY=DIR ... -P ...        build and run the Makefile consumer,
#                                                             then its make clean
#   cmake -DWAY=make-with-space -DGLOBE_REPOSITORY=DIR ...    the Makefile consumer with a space in
#                                                             globe.mk's path, which it refuses
#   cmake -DWAY=install -DSOURCE=DIR -DPREFIX=DIR ... -P ...  build the module alone, install it,
#                                                             and check the versions it gives
#   cmake -DWAY=pkg-config -DPREFIX=DIR ... -P consume.cmake  compile answers.c with pkg-config
#
# Every way takes BINARY, the folder to work in (made anew), and the build's C_COMPILER,
# CXX_COMPILER, C_FLAGS, CXX_FLAGS, LINKER_FLAGS and BUILD_TYPE, so that a consumer is built like
# the module it takes in. A project may also take GLOBE_REPOSITORY, PREFIX, TOOLCHAIN_FILE,
# TARGET_OPTIONS, DEVICE_DIR (the start-up code and memory map of a cross-built program) and
# EMULATOR (the command line that runs it, as one string). ARCHITECTURE (as readelf -A names it, "v6S-M") checks the
# processor the module was built for; C_LINKER=ON checks that the program is linked by the C driver.
# MODULE_TESTS=ON turns on the module's tests in the consumer, whose build must then be that of
# MAIN_BUILD (made by GENERATOR, with warnings as errors if WARNINGS_AS_ERRORS is ON, and the tests
# of hundreds of runs if ENUMERATION_TESTS is ON): the same targets, rules and tests; test_globe is
# built and run there. GENERATOR is "Unix Makefiles" if not given.
# PIN_COMMIT=ON gives the project GLOBE_COMMIT and a GLOBE_REPOSITORY of one commit: the files of
# GLOBE_REPOSITORY's working tree, committed or not.

cmake_minimum_required(VERSION 3.21)

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/picture_values.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/working_tree_commit.cmake)

# The answers, from the pictures the tables are generated from: led_globe sums the globe
# picture's two layers (in column 119 today they carry past the band: 65613), led_write is the
# banner's column (65344 today). motor comes from the hand-written motor pattern.
set(pictures ${CMAKE_CURRENT_LIST_DIR}/../../globe/pictures)
picture_column_value(${pictures}/globe.txt 0 119 upper)
picture_column_value(${pictures}/globe.txt 16 119 lower)
math(EXPR globe_answer "${upper} + ${lower}")
picture_column_value(${pictures}/banner.txt 0 15 banner_answer)
set(expected_answers
    "led_globe(119) = ${globe_answer}\nmotor(-1) = 3\nled_write(15) = ${banner_answer}\n")

function(check_answers)
    run(${EMULATOR} ${BINARY}/answers)
    if(NOT output STREQUAL expected_answers)
        message(FATAL_ERROR "the consumer printed\n${output}instead of\n${expected_answers}")
    endif()
    message("${output}")
endfunction()

# The module's object code must be for the firmware's processor: every object of the archive, or
# the object, says so in its build attributes, and it is Thumb code (the only kind a Cortex-M runs).
function(check_architecture object)
    if(NOT ARCHITECTURE)
        return()
    endif()
    run(${READELF} -A ${object})
    string(REGEX MATCHALL "Tag_CPU_arch: [^\n]*" architectures "${output}")
    if(NOT architectures OR NOT output MATCHES "Tag_THUMB_ISA_use: Thumb-1")
        message(FATAL_ERROR "${object} has no Thumb-1 attributes:\n${output}")
    endif()
    foreach(architecture IN LISTS architectures)
        if(NOT architecture STREQUAL "Tag_CPU_arch: ${ARCHITECTURE}")
            message(FATAL_ERROR "${object} is built for the wrong processor "
                "(${architecture}, not ${ARCHITECTURE}):\n${output}")
        endif()
    endforeach()
    message("${object}: ${architectures}")
endfunction()

# Checks that the module's build in CONSUMED (a consumer's folder for it) has the same targets, the
# same compile and link rules and the same tests as the main build MAIN, once CONSUMED is read as
# MAIN; the Makefile generator's rules (flags.make and link.txt) are compared.
function(compare_with_main_build consumed main)
    set(differences "")
    # The targets, but for the install rules and the footprint, which a top-level build alone has.
    # Each build lists its targets' folders in the top of its tree.
    set(consumed_top ${BINARY})
    set(main_top ${main})
    foreach(build consumed main)
        file(STRINGS ${${build}_top}/CMakeFiles/TargetDirectories.txt listed)
        set(${build}_targets "")
        foreach(target_dir IN LISTS listed)
            string(FIND "${target_dir}" "${${build}}/" at)
            if(at EQUAL 0 AND NOT target_dir MATCHES "/(install|install/[a-z]+|list_install_components|globe_footprint)\\.dir$")
                string(LENGTH "${${build}}/" prefix)
                string(SUBSTRING "${target_dir}" ${prefix} -1 relative)
                list(APPEND ${build}_targets ${relative})
            endif()
        endforeach()
        list(SORT ${build}_targets)
    endforeach()
    if(NOT consumed_targets STREQUAL main_targets)
        message(FATAL_ERROR "the consumer's build has the targets\n${consumed_targets}\nthe main "
            "build ${main} has\n${main_targets}")
    endif()
    set(rules 0)
    set(compared "")
    foreach(target_dir IN LISTS consumed_targets)
        # A Makefile generator's rules of a target (another generator keeps them in one file of the
        # whole build: its targets and tests are compared).
        foreach(rule flags.make link.txt)
            if(EXISTS ${consumed}/${target_dir}/${rule})
                list(APPEND compared ${target_dir}/${rule})
            endif()
        endforeach()
        get_filename_component(folder ${target_dir} DIRECTORY) # .../CMakeFiles
        get_filename_component(folder ${folder} DIRECTORY)
        if(EXISTS ${consumed}/${folder}/CTestTestfile.cmake)
            list(APPEND compared ${folder}/CTestTestfile.cmake)
        endif()
    endforeach()
    if(EXISTS ${consumed}/CTestTestfile.cmake)
        list(APPEND compared CTestTestfile.cmake)
    endif()
    list(REMOVE_DUPLICATES compared)
    foreach(file IN LISTS compared)
        file(READ ${consumed}/${file} theirs)
        string(REPLACE "${consumed}" "${main}" theirs "${theirs}")
        if(NOT EXISTS ${main}/${file})
            # A folder without tests has no test file where testing is enabled after it.
            if(NOT file MATCHES "CTestTestfile.cmake$" OR theirs MATCHES "add_test\\(")
                string(APPEND differences "${file}: not in the main build\n")
            endif()
            continue()
        endif()
        file(READ ${main}/${file} ours)
        if(NOT theirs STREQUAL ours)
            string(APPEND differences "${file} differs:\n${theirs}\n--- the main build's:\n${ours}\n")
        endif()
        math(EXPR rules "${rules} + 1")
    endforeach()
    if(differences)
        message(FATAL_ERROR "the consumer's build of the module differs from ${main}:\n${differences}")
    endif()
    list(LENGTH consumed_targets targets)
    message("the consumer's build of the module is the main build's: ${targets} targets, ${rules} "
        "rule and test files alike")
endfunction()

file(REMOVE_RECURSE ${BINARY})
file(MAKE_DIRECTORY ${BINARY})
# Only what a consumer is given may be found: no CUnit or other package of this machine.
file(MAKE_DIRECTORY ${BINARY}/no-packages)
set(ENV{PKG_CONFIG_LIBDIR} ${BINARY}/no-packages)
set(ENV{PKG_CONFIG_PATH} "")

separate_arguments(EMULATOR UNIX_COMMAND "${EMULATOR}")
if(NOT READELF)
    set(READELF arm-none-eabi-readelf)
endif()

if(WAY STREQUAL "install")
    # The install path a user takes: the module alone, without the test tools, then installed.
    run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY}/build -DGLOBE_BUILD_TESTS=OFF
        -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
        -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_C_FLAGS=${C_FLAGS}
        -DCMAKE_INSTALL_LIBDIR=${LIBDIR})
    run(${CMAKE_COMMAND} --build ${BINARY}/build)
    file(REMOVE_RECURSE ${PREFIX})
    run(${CMAKE_COMMAND} --install ${BINARY}/build --prefix ${PREFIX})

    # One version everywhere: the installed header's, the CMake package's, globe.pc's, and the
    # newest one the changelog describes.
    separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
    separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
    run(${C_COMPILER} ${c_flags} -I${PREFIX}/include/globe ${CMAKE_CURRENT_LIST_DIR}/version.c
        ${linker_flags} -o ${BINARY}/version)
    run(${BINARY}/version)
    set(header_version "${output}")
    set(PACKAGE_FIND_VERSION ${header_version})
    include(${PREFIX}/${LIBDIR}/cmake/globe/globeConfigVersion.cmake)
    set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/${LIBDIR}/pkgconfig)
    run(pkg-config --modversion globe)
    string(STRIP "${output}" pkg_config_version)
    file(STRINGS ${SOURCE}/CHANGELOG.md changelog_versions REGEX "^## [0-9]+\\.[0-9]+\\.[0-9]+")
    list(GET changelog_versions 0 changelog_version)
    string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" changelog_version "${changelog_version}")
    set(versions "globe.h ${header_version}, CMake package ${PACKAGE_VERSION}, "
                 "globe.pc ${pkg_config_version}, CHANGELOG.md ${changelog_version}")
    if(NOT PACKAGE_VERSION STREQUAL header_version OR NOT PACKAGE_VERSION_EXACT
       OR NOT pkg_config_version STREQUAL header_version
       OR NOT changelog_version STREQUAL header_version)
        message(FATAL_ERROR "the versions disagree: ${versions}")
    endif()
    message("installed without CUnit; ${versions}")
elseif(WAY STREQUAL "pkg-config")
    set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/${LIBDIR}/pkgconfig)
    run(pkg-config --cflags --libs globe)
    separate_arguments(package_flags UNIX_COMMAND "${output}")
    separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
    separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
    run(${C_COMPILER} ${c_flags} ${CMAKE_CURRENT_LIST_DIR}/answers.c ${package_flags}
        ${linker_flags} -o ${BINARY}/answers)
    check_answers()
elseif(WAY STREQUAL "make")
    set(make_settings GLOBE=${GLOBE_REPOSITORY}/globe OUT=${BINARY} CC=${C_COMPILER}
        "CFLAGS=${C_FLAGS}" "LDFLAGS=${LINKER_FLAGS}")
    if(DEVICE_DIR)
        list(APPEND make_settings "SOURCES=${DEVICE_DIR}/startup.c")
    endif()
    # No C++ compiler may be reached: make's own CXX names none that works.
    run(make -f ${CMAKE_CURRENT_LIST_DIR}/makefile/Makefile ${make_settings} CXX=false)
    check_architecture(${BINARY}/globe/globe.o)
    check_answers()
    # The firmware's clean rule, with $(GLOBE_CLEAN), leaves none of the module's objects.
    run(make -f ${CMAKE_CURRENT_LIST_DIR}/makefile/Makefile ${make_settings} CXX=false clean)
    file(GLOB_RECURSE left ${BINARY}/globe/*)
    if(left OR EXISTS ${BINARY}/answers)
        message(FATAL_ERROR "make clean left ${left}")
    endif()
elseif(WAY STREQUAL "make-with-space")
    # globe.mk included by a path with a space, which make would read as two names: it must
    # refuse, saying why, and build nothing.
    file(MAKE_DIRECTORY "${BINARY}/a folder")
    file(CREATE_LINK ${GLOBE_REPOSITORY}/globe "${BINARY}/a folder/globe" SYMBOLIC)
    execute_process(
        COMMAND make -f ${CMAKE_CURRENT_LIST_DIR}/makefile/Makefile "GLOBE=${BINARY}/a folder/globe"
                OUT=${BINARY}/out CC=${C_COMPILER}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(status EQUAL 0 OR NOT err MATCHES "globe.mk cannot find the module's source in '[^']*': include globe.mk by a path without spaces" OR EXISTS ${BINARY}/out)
        message(FATAL_ERROR "make with a space in globe.mk's path exited ${status}:\n${out}${err}")
    endif()
    message("${err}")
elseif(WAY STREQUAL "project")
    if(NOT GENERATOR)
        set(GENERATOR "Unix Makefiles")
    endif()
    set(settings
        -G ${GENERATOR}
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
    if(MODULE_TESTS)
        # Warnings as errors or not, and the tests of hundreds of runs or not, as the main build
        # has them, whose rules these must equal.
        list(APPEND settings -DGLOBE_BUILD_TESTS=ON
            -DCMAKE_COMPILE_WARNING_AS_ERROR=${WARNINGS_AS_ERRORS}
            -DGLOBE_ENUMERATION_TESTS=${ENUMERATION_TESTS})
        # The module's tests need CUnit, which this consumer finds as its own dependency.
        unset(ENV{PKG_CONFIG_LIBDIR})
    endif()
    if(PIN_COMMIT)
        # Fetched by a commit, as a firmware pins it: one of the repository's working tree, whose
        # pictures the answers are read from.
        commit_working_tree(${GLOBE_REPOSITORY} ${BINARY}/repository commit)
        set(GLOBE_REPOSITORY ${BINARY}/repository)
        list(APPEND settings -DGLOBE_COMMIT=${commit})
    endif()
    foreach(setting GLOBE_REPOSITORY DEVICE_DIR TARGET_OPTIONS)
        if(${setting})
            list(APPEND settings "-D${setting}=${${setting}}")
        endif()
    endforeach()
    if(PREFIX)
        list(APPEND settings -DCMAKE_PREFIX_PATH=${PREFIX})
    endif()
    run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${BINARY} ${settings})
    if(MODULE_TESTS)
        # The consumer's build of the module's tests is the main build's, rule for rule and test
        # for test, once the folder it is in is taken for the main build's: so the suite the main
        # build runs is the one the consumer would run, and only test_globe is built and run here.
        compare_with_main_build(${BINARY}/globe ${MAIN_BUILD})
        run(${CMAKE_COMMAND} --build ${BINARY} --parallel --target test_globe answers)
        run(${CMAKE_CTEST_COMMAND} --test-dir ${BINARY} --output-on-failure -R "^test_globe$")
        if(NOT output MATCHES "100% tests passed, 0 tests failed out of 1\n")
            message(FATAL_ERROR "test_globe did not run and pass in the consumer:\n${output}")
        endif()
        message("test_globe passes in the consumer's build")
    else()
        run(${CMAKE_COMMAND} --build ${BINARY})
        # Nothing of the module's own tests may land in the consumer's ctest.
        run(${CMAKE_CTEST_COMMAND} --test-dir ${BINARY} --show-only)
        if(NOT output MATCHES "Total Tests: 0")
            message(FATAL_ERROR "the module added tests to the consumer:\n${output}")
        endif()
    endif()
    if(C_LINKER)
        # The link rule starts with the compiler that drives it, which must be the C compiler.
        file(READ ${BINARY}/CMakeFiles/answers.dir/link.txt link_rule)
        file(READ ${BINARY}/c_compiler.txt c_compiler)
        string(FIND "${link_rule}" "${c_compiler} " at)
        if(NOT at EQUAL 0)
            message(FATAL_ERROR "answers is not linked by the C driver ${c_compiler}:\n${link_rule}")
        endif()
        message("linked by the C driver: ${link_rule}")
    endif()
    if(EXISTS ${BINARY}/globe_archive.txt)
        file(READ ${BINARY}/globe_archive.txt archive)
        check_architecture(${archive})
    endif()
    check_answers()
else()
    message(FATAL_ERROR
        "consume.cmake: WAY must be project, make, make-with-space, install or pkg-config")
endif()
