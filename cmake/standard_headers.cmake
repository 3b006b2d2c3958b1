# SPDX-License-Identifier: MIT
#
# GLOBE_PRECOMPILED_HEADERS: the C++ standard headers that the host programs and tests include
# (standard_headers.h), compiled once for every C++ target of this project that links
# globe_warnings. g++ otherwise parses them again for each of some fifty files: a large part of
# what g++'s sanitizer build (which turns this on) spends. The main build does without, so that a
# file lacking an #include fails there. Included by the top-level CMakeLists.txt once every
# target is defined.

# The targets defined in `directory` and the folders below it.
function(globe_targets_below directory out)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(folder IN LISTS folders)
        globe_targets_below(${folder} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The precompiled header's own target, built with what every target that reuses it is built with
# (the C++ standard and the warnings): g++ takes a precompiled header only where the two agree.
add_library(globe_standard_headers OBJECT ${CMAKE_CURRENT_LIST_DIR}/standard_headers.cpp)
target_compile_features(globe_standard_headers PRIVATE cxx_std_17)
target_link_libraries(globe_standard_headers PRIVATE globe_warnings)
target_precompile_headers(globe_standard_headers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/standard_headers.h)

globe_targets_below(${PROJECT_SOURCE_DIR} targets)
foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    set(cxx_sources ${sources})
    list(FILTER cxx_sources INCLUDE REGEX "\\.cpp$")
    if(NOT target STREQUAL "globe_standard_headers" AND cxx_sources
       AND type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$"
       AND "globe_warnings" IN_LIST libraries)
        target_precompile_headers(${target} REUSE_FROM globe_standard_headers)
        # Its C files (the tests' CUnit runner) have no precompiled header to take.
        set(c_sources ${sources})
        list(FILTER c_sources INCLUDE REGEX "\\.c$")
        list(TRANSFORM c_sources PREPEND ${folder}/ REGEX "^[^/]")
        if(c_sources)
            set_source_files_properties(${c_sources} TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endif()
endforeach()
