# SPDX-License-Identifier: MIT
#
# copy_working_tree(SOURCE INTO PROBLEM_VARIABLE): copies SOURCE's files as git lists them,
# committed or not (those not ignored; a tracked file deleted is left out), into INTO (anew), as the
# tree is when one edits it. PROBLEM_VARIABLE is set to what kept them from being listed (git
# missing, or SOURCE no git checkout), and to nothing when they were copied.
#
# commit_working_tree(SOURCE REPOSITORY COMMIT_VARIABLE): makes REPOSITORY (anew) a git repository
# of one commit holding SOURCE's files as copy_working_tree copies them, and sets COMMIT_VARIABLE to
# that commit. A test that fetches the module by git fetches this commit, so it takes what the tree
# holds now: an edit not yet committed, as one makes before committing, is what the test builds.
# Needs run_command.cmake.

function(copy_working_tree source into problem_variable)
    find_program(GIT git)
    if(NOT GIT)
        set(${problem_variable}
            "git is needed to fetch the module: scripts/install-build-deps.sh --tests" PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND ${GIT} -C ${source} ls-files --cached --others --exclude-standard
        RESULT_VARIABLE failed OUTPUT_VARIABLE listed ERROR_VARIABLE err)
    if(failed)
        set(${problem_variable} "git ls-files in ${source} failed (${failed}):\n${err}" PARENT_SCOPE)
        return()
    endif()
    string(REPLACE "\n" ";" files "${listed}")
    file(REMOVE_RECURSE ${into})
    file(MAKE_DIRECTORY ${into})
    foreach(file IN LISTS files)
        if(file AND EXISTS ${source}/${file} AND NOT IS_DIRECTORY ${source}/${file})
            get_filename_component(folder ${into}/${file} DIRECTORY)
            file(MAKE_DIRECTORY ${folder})
            file(COPY_FILE ${source}/${file} ${into}/${file})
        endif()
    endforeach()
    set(${problem_variable} "" PARENT_SCOPE)
endfunction()

function(commit_working_tree source repository commit_variable)
    copy_working_tree(${source} ${repository} problem)
    if(problem)
        message(FATAL_ERROR "${problem}")
    endif()
    find_program(GIT git)
    run(${GIT} -C ${repository} init --quiet)
    run(${GIT} -C ${repository} add --all)
    run(${GIT} -C ${repository} -c user.name=tests -c user.email=tests@localhost
        -c commit.gpgsign=false commit --quiet --no-verify -m "The working tree's files")
    run(${GIT} -C ${repository} rev-parse HEAD)
    string(STRIP "${output}" commit)
    set(${commit_variable} ${commit} PARENT_SCOPE)
endfunction()
