# Warnings on everywhere; the project builds clean.
function(krn_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
        -Wcast-align -Wunused -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
    # GCC 12 misreports std::string concatenation at -O2 and above as
    # overlapping memcpy (-Wrestrict, GCC bug 105651); the warning stays on
    # for other compilers.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
    endif()
    if(KRN_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
