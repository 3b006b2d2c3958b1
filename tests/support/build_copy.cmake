# SPDX-License-Identifier: MIT
#
# build_copy(TREE BUILD TARGET...): configures the copied project TREE in BUILD the way this
# build is configured (the script's C_COMPILER, CXX_COMPILER, C_FLAGS, CXX_FLAGS, LINKER_FLAGS
# and BUILD_TYPE), with warnings as errors, and builds TARGETs in parallel. Needs run_command.cmake.

function(build_copy tree build)
    run(${CMAKE_COMMAND} -S ${tree} -B ${build} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
        -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
        -DCMAKE_C_FLAGS=${C_FLAGS} -DCMAKE_CXX_FLAGS=${CXX_FLAGS}
        -DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS} -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
    run(${CMAKE_COMMAND} --build ${build} --parallel --target ${ARGN})
endfunction()
