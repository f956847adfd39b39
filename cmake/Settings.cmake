# Deployment settings. Each is a cache variable whose default points at the demo
# servers on 127.0.0.1; the same name in the environment overrides it at run time.
set(KRN_PAGE_URL "http://127.0.0.1:18480/url/rozeriz.php?gn=qor" CACHE STRING "Launcher page address (text 148)")
set(KRN_REPORT_URL "https://127.0.0.1:18443/log/log" CACHE STRING "Event report endpoint (text 154)")
set(KRN_CONFIG_URL "http://127.0.0.1:18480/package/kestrel52/PCDownloadCfg.json" CACHE STRING "Download configuration address (text 155)")
set(KRN_REPORT_KEY "Dm0ReportKeyForLoopbackTesting01" CACHE STRING "Report signing constant: 32 ASCII letters and digits, shared with the report server")
set(KRN_CA_FILE "" CACHE STRING "Extra CA bundle for the report server's certificate (empty: the system's)")
option(KRN_ALLOW_PLAIN_HTTP "Accept plain http configuration, page and report addresses on hosts other than loopback" OFF)
option(KRN_ENVIRONMENT_OVERRIDES "Let the KRN_* environment variables replace the deployment settings at run time (OFF in what publishers ship for Windows)" ON)
set(KRN_GAME_RUNNER "" CACHE STRING "Command line that starts a Windows qor.exe (empty: wine when it is on PATH)")
# Waits of the transfers, in milliseconds (tests shorten them through the environment).
set(KRN_STALL_MS "30000" CACHE STRING "Longest silence of a transfer before it counts as stalled (ms)")
set(KRN_RETRY_PAUSE_MS "2000" CACHE STRING "Pause before the first retry of a broken package download; each later one doubles (ms)")
set(KRN_CONFIG_TIME_LIMIT_MS "30000" CACHE STRING "Longest the whole download configuration fetch may take (ms)")

string(LENGTH "${KRN_REPORT_KEY}" _krn_key_len)
if(NOT _krn_key_len EQUAL 32)
    message(FATAL_ERROR "KRN_REPORT_KEY must be exactly 32 characters")
endif()

foreach(_krn_wait KRN_STALL_MS KRN_RETRY_PAUSE_MS KRN_CONFIG_TIME_LIMIT_MS)
    if(NOT "${${_krn_wait}}" MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$")
        message(FATAL_ERROR "${_krn_wait} must be a whole number of milliseconds from 1 to 9999999")
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/SettingsCheck.cmake)
krn_check_settings()

if(KRN_ENVIRONMENT_OVERRIDES)
    set(KRN_ENVIRONMENT_OVERRIDES_VALUE true)
else()
    set(KRN_ENVIRONMENT_OVERRIDES_VALUE false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
