# Authenticode signing in the build, in the order the programs nest: the
# engine (7za.dll) and the uninstaller (uninst.exe) are signed as soon as each
# is linked, before the launcher embeds them as payloads 141 and 162; the
# launcher is signed last, after its own link. KRN_WINDOWS_SIGN is a command
# that signs the file named by its last argument in place (tools/sign-windows
# with osslsigncode from Debian does); empty: nothing is signed.
set(KRN_WINDOWS_SIGN "" CACHE STRING
    "Command that signs a Windows program in place, its path given as the last argument")

function(krn_sign target)
    if(NOT KRN_WINDOWS_SIGN)
        return()
    endif()
    separate_arguments(_command UNIX_COMMAND "${KRN_WINDOWS_SIGN}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${_command} $<TARGET_FILE:${target}>
        COMMENT "Signing $<TARGET_FILE_NAME:${target}>" VERBATIM)
endfunction()
