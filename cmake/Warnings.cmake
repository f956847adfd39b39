# Warnings on everywhere; the project builds clean.
function(krn_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
        -Wcast-align -Wunused -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
    if(KRN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
