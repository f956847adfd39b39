# krn_embed_files(OUTPUT <cpp> SYMBOL <name> ENTRIES <id> <type> <file> [<id> <type> <file>...] [DEPENDS targets...])
# Generates a C++ source that defines `const ResourceEntry <SYMBOL>[]` and
# `<SYMBOL>_count` holding the bytes of each file, looked up by id and type.
function(krn_embed_files)
    cmake_parse_arguments(E "" "OUTPUT;SYMBOL" "ENTRIES;DEPENDS" ${ARGN})
    set(files)
    list(LENGTH E_ENTRIES n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 2 ${last} 3)
        list(GET E_ENTRIES ${i} f)
        list(APPEND files ${f})
    endforeach()
    string(REPLACE ";" "|" entries_arg "${E_ENTRIES}")
    add_custom_command(OUTPUT ${E_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${E_OUTPUT} -DSYMBOL=${E_SYMBOL} "-DENTRIES=${entries_arg}"
                -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFilesScript.cmake
        DEPENDS ${files} ${E_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/EmbedFilesScript.cmake
        COMMENT "Embedding ${E_SYMBOL}"
        VERBATIM)
endfunction()
