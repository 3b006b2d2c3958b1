# SPDX-License-Identifier: MIT
#
# What the band showed in a captured globe revolution and a captured banner revolution, drawn by
# display_watch, must be the module's pictures: the globe as show_globe draws led_globe's band (its
# 16 rows, without the line of marks below) and the banner as globe/pictures/banner.txt.
#
#   cmake -DWATCH=display_watch -DSHOW_GLOBE=show_globe -DIMAGE=FILE -DTRACE=FILE -DGLOBE_REVOLUTION=N
#         -DBANNER_REVOLUTION=N -DFIXTURES=PICTURES_DIR -P draws_the_pictures.cmake
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake)

run(${SHOW_GLOBE} --ascii --view band)
string(REGEX MATCHALL "[^\n]*\n" band_lines "${output}")
list(SUBLIST band_lines 0 16 band_lines)
string(JOIN "" band ${band_lines})
file(READ ${FIXTURES}/banner.txt banner)

foreach(picture globe banner)
    if(picture STREQUAL "globe")
        set(revolution ${GLOBE_REVOLUTION})
        set(expected "${band}")
    else()
        set(revolution ${BANNER_REVOLUTION})
        set(expected "${banner}")
    endif()
    run(${WATCH} --image ${IMAGE} --draw ${revolution} --ascii ${TRACE})
    if(NOT output STREQUAL expected)
        message(FATAL_ERROR "revolution ${revolution} showed\n${output}instead of the ${picture}\n"
            "${expected}")
    endif()
    message("revolution ${revolution} showed the ${picture}:\n${output}")
endforeach()
