# Checks the deployment addresses: plain http to a host other than loopback
# is a decision (KRN_ALLOW_PLAIN_HTTP=ON), never a default, and a report
# endpoint on a real host needs its own signing constant, not the demo one.
#
# Included by Settings.cmake; also runs as a script for the tests:
#   cmake -DKRN_CONFIG_URL=... [-D...] -P cmake/SettingsCheck.cmake

set(KRN_DEMO_REPORT_KEY "Dm0ReportKeyForLoopbackTesting01")

# Reads `url` the way the launcher's own address reader does (app/WebAddress):
# strictly, so that no spelling means loopback here and another host to the
# web view. Sets `out` to the lower-case scheme, `host_out` to the lower-case
# host (an IPv6 address without brackets) and `error_out` to why the address
# is refused: a backslash, a space, a control or non-ASCII byte anywhere,
# credentials ("user@"), a host outside letters, digits, "-", "." and "_" (or
# a bracketed IPv6 address), a host read as a number that is no plain dotted
# IPv4 address, a port above 65535.
function(krn_url_parts url out host_out error_out)
    set(scheme "")
    set(host "")
    set(error "")
    string(REGEX MATCH "[^!-~]" odd "${url}")
    string(FIND "${url}" "\\" backslash)
    if(NOT odd STREQUAL "" OR NOT backslash EQUAL -1)
        set(error "holds a backslash, a space, a control or a non-ASCII character")
    elseif(url MATCHES "^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)")
        string(TOLOWER "${CMAKE_MATCH_1}" scheme)
        set(authority "${CMAKE_MATCH_2}")
        set(port "")
        if(NOT scheme STREQUAL "http" AND NOT scheme STREQUAL "https")
            # Refused for its scheme by the caller.
        elseif(authority MATCHES "@")
            set(error "carries credentials (user@host)")
        elseif(authority MATCHES "^\\[([0-9A-Fa-f:.]+)\\](:([0-9]*))?$")
            set(host "${CMAKE_MATCH_1}")
            set(port "${CMAKE_MATCH_3}")
        elseif(authority MATCHES "^([A-Za-z0-9._-]+)(:([0-9]*))?$")
            set(host "${CMAKE_MATCH_1}")
            set(port "${CMAKE_MATCH_3}")
            # A last label of digits (or 0x and hex) makes a browser read the
            # host as a number: only a plain dotted IPv4 address is taken.
            set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])")
            if(host MATCHES "(^|\\.)([0-9]+|0[xX][0-9A-Fa-f]*)\\.?$" AND
               NOT host MATCHES "^${octet}\\.${octet}\\.${octet}\\.${octet}$")
                set(error "has a host that reads as a number but is no dotted IPv4 address")
            endif()
        else()
            set(error "has no valid host")
        endif()
        if(error STREQUAL "" AND NOT port STREQUAL "")
            string(LENGTH "${port}" digits)
            if(digits GREATER 5 OR port GREATER 65535)
                set(error "has a port above 65535")
            endif()
        endif()
        string(TOLOWER "${host}" host)
    endif()
    set(${out} "${scheme}" PARENT_SCOPE)
    set(${host_out} "${host}" PARENT_SCOPE)
    set(${error_out} "${error}" PARENT_SCOPE)
endfunction()

function(krn_is_loopback host out)
    set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])")
    if(host STREQUAL "localhost" OR host STREQUAL "::1" OR
       host MATCHES "^127\\.${octet}\\.${octet}\\.${octet}$")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Stops the configure with one message per bad setting.
function(krn_check_settings)
    set(problems "")
    foreach(name KRN_CONFIG_URL KRN_PAGE_URL KRN_REPORT_URL)
        krn_url_parts("${${name}}" scheme host error)
        krn_is_loopback("${host}" loopback)
        if(error)
            string(APPEND problems "\n  ${name} (${${name}}) ${error}.")
        elseif(NOT scheme STREQUAL "http" AND NOT scheme STREQUAL "https")
            string(APPEND problems "\n  ${name} (${${name}}) is not an http or https address.")
        elseif(scheme STREQUAL "http" AND NOT loopback AND NOT KRN_ALLOW_PLAIN_HTTP)
            string(APPEND problems "\n  ${name} (${${name}}) is plain http to ${host}: use https, "
                                   "or configure with -DKRN_ALLOW_PLAIN_HTTP=ON to accept it.")
        endif()
    endforeach()
    krn_url_parts("${KRN_REPORT_URL}" scheme host error)
    krn_is_loopback("${host}" loopback)
    if(NOT error AND NOT loopback AND KRN_REPORT_KEY STREQUAL KRN_DEMO_REPORT_KEY)
        string(APPEND problems "\n  KRN_REPORT_URL points at ${host} but KRN_REPORT_KEY is the "
                               "demo constant: set the signing constant that report server expects.")
    endif()
    if(problems)
        message(FATAL_ERROR "Deployment settings refused:${problems}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    krn_check_settings()
endif()
