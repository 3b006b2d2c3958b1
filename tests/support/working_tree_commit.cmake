# SPDX-License-Identifier: MIT
#
# commit_working_tree(SOURCE REPOSITORY COMMIT_VARIABLE): makes REPOSITORY (anew) a git repository
# of one commit holding SOURCE's files as git lists them, committed or not (those not ignored; a
# tracked file deleted is left out), and sets COMMIT_VARIABLE to that commit. A test that fetches
# the module by git fetches this commit, so it takes what the tree holds now: an edit not yet
# committed, as one makes before committing, is what the test builds. Needs run_command.cmake.

function(commit_working_tree source repository commit_variable)
    find_program(GIT git)
    if(NOT GIT)
        message(FATAL_ERROR "git is needed to fetch the module: scripts/install-build-deps.sh --tests")
    endif()
    execute_process(COMMAND ${GIT} -C ${source} ls-files --cached --others --exclude-standard
        RESULT_VARIABLE failed OUTPUT_VARIABLE listed ERROR_VARIABLE err)
    if(failed)
        message(FATAL_ERROR "git ls-files in ${source} failed (${failed}):\n${err}")
    endif()
    string(REPLACE "\n" ";" files "${listed}")
    file(REMOVE_RECURSE ${repository})
    file(MAKE_DIRECTORY ${repository})
    foreach(file IN LISTS files)
        if(file AND EXISTS ${source}/${file} AND NOT IS_DIRECTORY ${source}/${file})
            get_filename_component(folder ${repository}/${file} DIRECTORY)
            file(MAKE_DIRECTORY ${folder})
            file(COPY_FILE ${source}/${file} ${repository}/${file})
        endif()
    endforeach()
    run(${GIT} -C ${repository} init --quiet)
    run(${GIT} -C ${repository} add --all)
    run(${GIT} -C ${repository} -c user.name=tests -c user.email=tests@localhost
        -c commit.gpgsign=false commit --quiet --no-verify -m "The working tree's files")
    run(${GIT} -C ${repository} rev-parse HEAD)
    string(STRIP "${output}" commit)
    set(${commit_variable} ${commit} PARENT_SCOPE)
endfunction()
