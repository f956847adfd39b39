# The launcher asks for administrator rights and is started from wherever the
# player saved it (the downloads folder, as a rule). The system's loader
# resolves a program's imports before its first instruction, searching the
# program's own folder first for every DLL that is not one of the system's
# KnownDLLs: a DLL of such a name planted beside the program would run
# elevated. So every system DLL outside that list is imported lazily here
# (delay-load): the loader leaves it alone, and the first call loads it with
# LoadLibrary, which the program has by then restricted to the system folder
# (SetDefaultDllDirectories, platform::RestrictLibrarySearch, the first call
# of main).
#
# krn_delay_load(<target>) makes `-l<name>` of each library below resolve to
# a delay-load import library of the same name, made here from the MinGW
# import library's function list by dlltool, for the whole link of <target>
# (the libraries' own references included: libcurl's to crypt32, ...).
set(KRN_DELAY_LOADED_DLLS
    comctl32 userenv crypt32 secur32 bcrypt iphlpapi msimg32 windowscodecs winmm uxtheme version
    CACHE STRING "System DLLs outside KnownDLLs that the launcher imports lazily")

function(krn_delay_load target)
    set(dir ${CMAKE_BINARY_DIR}/delayload)
    file(MAKE_DIRECTORY ${dir})
    find_program(KRN_DLLTOOL NAMES ${MINGW_TRIPLE}-dlltool REQUIRED)
    find_program(KRN_NM NAMES ${MINGW_TRIPLE}-nm REQUIRED)
    foreach(name ${KRN_DELAY_LOADED_DLLS})
        set(import /usr/${MINGW_TRIPLE}/lib/lib${name}.a)
        if(NOT EXISTS ${import})
            continue()
        endif()
        set(out ${dir}/lib${name}.a)
        if(NOT EXISTS ${out} OR ${import} IS_NEWER_THAN ${out})
            execute_process(COMMAND ${KRN_NM} ${import} OUTPUT_VARIABLE symbols
                            COMMAND_ERROR_IS_FATAL ANY)
            # Functions only ("T"); a DLL's data cannot be imported lazily.
            string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z0-9_@]*" functions "${symbols}")
            set(def "LIBRARY ${name}.dll\nEXPORTS\n")
            foreach(line ${functions})
                string(REGEX REPLACE "^[0-9a-f]+ T " "" fn "${line}")
                string(APPEND def "    ${fn}\n")
            endforeach()
            file(WRITE ${dir}/${name}.def "${def}")
            execute_process(COMMAND ${KRN_DLLTOOL} --input-def ${dir}/${name}.def
                                    --output-delaylib ${out} --dllname ${name}.dll
                            COMMAND_ERROR_IS_FATAL ANY)
        endif()
    endforeach()
    # GNU ld searches every -L directory before its own for every -l. The
    # loader helper the lazy imports call comes from delayimp, at the end.
    target_link_options(${target} PRIVATE -L${dir} -Wl,-u,__delayLoadHelper2)
    target_link_libraries(${target} PRIVATE delayimp)
endfunction()
