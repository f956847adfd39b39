# The uninstaller's tests: the script texts (unit) and real runs of the built
# uninstaller in temporary install directories (integration).
foreach(kind unit integration)
    if(TARGET krn_${kind}_tests)
        target_link_libraries(krn_${kind}_tests PRIVATE krn_uninstaller)
    endif()
endforeach()
if(TARGET krn_integration_tests)
    target_compile_definitions(krn_integration_tests PRIVATE KRN_UNINST_EXE="$<TARGET_FILE:uninst>"
                               KRN_LAUNCHER_EXE="$<TARGET_FILE:KRNLaunch>")
    add_dependencies(krn_integration_tests uninst KRNLaunch)
endif()
