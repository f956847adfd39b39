# Checks the deployment addresses: plain http to a host other than loopback
# is a decision (KRN_ALLOW_PLAIN_HTTP=ON), never a default, and a report
# endpoint on a real host needs its own signing constant, not the demo one.
#
# Included by Settings.cmake; also runs as a script for the tests:
#   cmake -DKRN_CONFIG_URL=... [-D...] -P cmake/SettingsCheck.cmake

set(KRN_DEMO_REPORT_KEY "Dm0ReportKeyForLoopbackTesting01")

# Sets `out` to the lower-case scheme and `host_out` to the host of `url`
# (without user, port or brackets); both empty when it is no address.
function(krn_url_parts url out host_out)
    set(scheme "")
    set(host "")
    if(url MATCHES "^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)")
        string(TOLOWER "${CMAKE_MATCH_1}" scheme)
        set(authority "${CMAKE_MATCH_2}")
        string(REGEX REPLACE "^.*@" "" authority "${authority}")
        if(authority MATCHES "^\\[([^]]*)\\]")
            set(host "${CMAKE_MATCH_1}")
        else()
            string(REGEX REPLACE ":[0-9]*$" "" host "${authority}")
        endif()
        string(TOLOWER "${host}" host)
    endif()
    set(${out} "${scheme}" PARENT_SCOPE)
    set(${host_out} "${host}" PARENT_SCOPE)
endfunction()

function(krn_is_loopback host out)
    if(host STREQUAL "localhost" OR host STREQUAL "::1" OR
       host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Stops the configure with one message per bad setting.
function(krn_check_settings)
    set(problems "")
    foreach(name KRN_CONFIG_URL KRN_PAGE_URL KRN_REPORT_URL)
        krn_url_parts("${${name}}" scheme host)
        krn_is_loopback("${host}" loopback)
        if(NOT scheme STREQUAL "http" AND NOT scheme STREQUAL "https")
            string(APPEND problems "\n  ${name} (${${name}}) is not an http or https address.")
        elseif(scheme STREQUAL "http" AND NOT loopback AND NOT KRN_ALLOW_PLAIN_HTTP)
            string(APPEND problems "\n  ${name} (${${name}}) is plain http to ${host}: use https, "
                                   "or configure with -DKRN_ALLOW_PLAIN_HTTP=ON to accept it.")
        endif()
    endforeach()
    krn_url_parts("${KRN_REPORT_URL}" scheme host)
    krn_is_loopback("${host}" loopback)
    if(NOT loopback AND KRN_REPORT_KEY STREQUAL KRN_DEMO_REPORT_KEY)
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
