# Turns a Linux build's compile_commands.json into one GCC response file per source file of the
# system's own code (engine/, processor/, editor/), for a syntax check with a Windows compiler.
# Each file keeps its own defines, include folders and options, less the Linux-only ones; every
# file is checked once, with the first command that compiles it.
#
#   cmake -DCOMPILE_COMMANDS=<build>/compile_commands.json -DSOURCE_DIR=<repo> -DOUTPUT_DIR=<dir>
#         -P windows-arguments.cmake
cmake_minimum_required(VERSION 3.22)

foreach(variable COMPILE_COMMANDS SOURCE_DIR OUTPUT_DIR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

file(READ "${COMPILE_COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" REALPATH)

set(checked "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    string(JSON source GET "${commands}" ${index} file)
    get_filename_component(source "${source}" REALPATH)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")

    if(NOT relative MATCHES "^(engine|processor|editor)/[^/]+\\.cpp$" OR relative IN_LIST checked)
        continue()
    endif()
    list(APPEND checked "${relative}")

    string(JSON command GET "${commands}" ${index} command)
    separate_arguments(arguments UNIX_COMMAND "${command}")
    list(POP_FRONT arguments) # the Linux compiler

    set(kept "")
    set(skipNext FALSE)
    set(isystemNext FALSE)
    foreach(argument IN LISTS arguments)
        if(skipNext)
            set(skipNext FALSE)
            continue()
        endif()
        if(isystemNext)
            set(isystemNext FALSE)
            if(NOT argument MATCHES "freetype|libpng")
                list(APPEND kept "-isystem" "${argument}")
            endif()
            continue()
        endif()

        if(argument STREQUAL "-o" OR argument STREQUAL "-c")
            set(skipNext TRUE) # the object file, and the source, which goes last
        elseif(argument STREQUAL "-isystem")
            set(isystemNext TRUE)
        elseif(argument MATCHES "^-D(JUCE_ALSA|JUCE_JACK|LINUX)(=|$)"
               OR argument STREQUAL "-fPIC"
               OR argument MATCHES "^-I.*(freetype|libpng)")
            # Linux only: its audio back-ends, its platform macro, position-independent code for
            # shared objects, and the folders of the system libraries JUCE uses there
        else()
            list(APPEND kept "${argument}")
        endif()
    endforeach()
    list(APPEND kept "-fsyntax-only" "${source}")

    # GCC reads a response file as shell-like words: quote each one, escaping backslashes and quotes.
    set(text "")
    foreach(argument IN LISTS kept)
        string(REPLACE "\\" "\\\\" argument "${argument}")
        string(REPLACE "\"" "\\\"" argument "${argument}")
        string(APPEND text "\"${argument}\"\n")
    endforeach()
    string(REPLACE "/" "_" name "${relative}")
    file(WRITE "${OUTPUT_DIR}/${name}.rsp" "${text}")
endforeach()

list(LENGTH checked files)
if(files EQUAL 0)
    message(FATAL_ERROR "no source file of engine/, processor/ or editor/ in ${COMPILE_COMMANDS}")
endif()
