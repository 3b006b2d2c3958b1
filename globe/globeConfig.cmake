# SPDX-License-Identifier: MIT
#
# The installed globe module: find_package(globe CONFIG) gives the target globe::globe.
include(${CMAKE_CURRENT_LIST_DIR}/globeTargets.cmake)

# The module is compiled C++ but needs no C++ runtime: a program in C links it with the C driver,
# as it does in the module's own build.
get_target_property(globe_configurations globe::globe IMPORTED_CONFIGURATIONS)
foreach(configuration IN LISTS globe_configurations)
    set_property(TARGET globe::globe
        PROPERTY IMPORTED_LINK_INTERFACE_LANGUAGES_${configuration} C)
endforeach()
unset(globe_configurations)
