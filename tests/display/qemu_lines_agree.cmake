# SPDX-License-Identifier: MIT
#
# The example's run-on-qemu.sh starts QEMU itself, so that the example works when copied on its own;
# its machine, its devices and its semihosting must be those every device test runs on
# (device/qemu-microbit.cmake). Run as cmake -DSCRIPT=run-on-qemu.sh -P qemu_lines_agree.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/../../device/qemu-microbit.cmake)
# The device tests' command, up to the image that follows it.
list(POP_BACK GLOBE_DEVICE_EMULATOR kernel)
list(JOIN GLOBE_DEVICE_EMULATOR " " device_line)
file(READ ${SCRIPT} script)
# The script's command, its continued lines joined.
string(REGEX REPLACE "\\\\\n *" "" script "${script}")
string(REGEX MATCH "\nexec (qemu-system-arm [^\n]*)" found "${script}")
set(script_line "${CMAKE_MATCH_1}")
string(FIND "${script_line}" "${device_line} " at)
if(NOT at EQUAL 0 OR NOT script_line MATCHES " ${kernel} ")
    message(FATAL_ERROR "${SCRIPT} runs QEMU as\n  ${script_line}\nnot as the device tests do "
        "(device/qemu-microbit.cmake), followed by options of its own and ${kernel} IMAGE:\n"
        "  ${device_line}")
endif()
