# The launcher's string table: an id, then its text. A text written as
# @KRN_...@ is that deployment setting's build value (cmake/Settings.cmake),
# and the environment variable of the same name replaces it at run time.
# Both builds are generated from this one list: compiled-in texts on Linux,
# the resource section's STRINGTABLE on Windows (krn_string_table below).
set(KRN_LAUNCHER_STRINGS
    148 "@KRN_PAGE_URL@"
    149 "%s"
    150 "Varnholm"
    154 "@KRN_REPORT_URL@"
    155 "@KRN_CONFIG_URL@")

# krn_string_table(STRINGS <id> <text>... CPP <file> [RC <file>] [EXPECTED <file>])
# Writes, at configure time (only files whose contents change):
#   CPP       `kLauncherStrings`, the entries the program's string lookup finds
#             first: every text (without RC), or only the texts a setting may
#             replace, which fall back to the resource section (with RC);
#   RC        the STRINGTABLE of every text, for windres;
#   EXPECTED  a plain table of ids and built texts, for tests.
# Texts must be printable ASCII (addresses and names), so that C++, the
# resource compiler and the tests read them alike.
function(krn_string_table)
    cmake_parse_arguments(S "" "CPP;RC;EXPECTED" "STRINGS" ${ARGN})
    set(cpp "// Generated from res/Strings.cmake; do not edit.\n#include <span>\n#include <string>\n\n")
    string(APPEND cpp "#include \"platform/ProgramResources.h\"\n#include \"util/Resources.h\"\n\n")
    set(entries "")
    set(rc "// Generated from res/Strings.cmake; do not edit.\nSTRINGTABLE\nBEGIN\n")
    set(expected "// Generated from res/Strings.cmake; do not edit.\n")
    list(LENGTH S_STRINGS n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR t "${i} + 1")
        list(GET S_STRINGS ${i} id)
        list(GET S_STRINGS ${t} text)
        set(setting "")
        if(text MATCHES "^@(KRN_[A-Z_]+)@$")
            set(setting "${CMAKE_MATCH_1}")
            set(text "${${setting}}")
        endif()
        if(NOT text MATCHES "^[ -~]*$")
            message(FATAL_ERROR "String table text ${id} is not printable ASCII: ${text}")
        endif()
        string(REPLACE "\\" "\\\\" c_text "${text}")
        string(REPLACE "\"" "\\\"" c_text "${c_text}")
        # windres: a quote is doubled; a backslash starts an escape as in C.
        string(REPLACE "\\" "\\\\" rc_text "${text}")
        string(REPLACE "\"" "\"\"" rc_text "${rc_text}")
        string(APPEND rc "    ${id}, L\"${rc_text}\"\n")
        string(APPEND expected "{${id}, L\"${c_text}\"},\n")
        if(setting)
            if(S_RC)
                set(built "platform::ProgramString(${id}).value_or(std::wstring())")
            else()
                set(built "std::wstring(L\"${c_text}\")")
            endif()
            string(APPEND entries "    {${id}, [] { return SettingOr(\"${setting}\", ${built}); }},\n")
        elseif(NOT S_RC)
            string(APPEND entries "    {${id}, [] { return std::wstring(L\"${c_text}\"); }},\n")
        endif()
    endforeach()
    if(entries)
        string(APPEND cpp "namespace {\n\nconst StringEntry kEntries[] = {\n${entries}};\n\n}  // namespace\n\n")
        string(APPEND cpp "extern const std::span<const StringEntry> kLauncherStrings = kEntries;\n")
    else()
        string(APPEND cpp "extern const std::span<const StringEntry> kLauncherStrings{};\n")
    endif()
    string(APPEND rc "END\n")
    _krn_write_if_changed("${S_CPP}" "${cpp}")
    if(S_RC)
        _krn_write_if_changed("${S_RC}" "${rc}")
    endif()
    if(S_EXPECTED)
        _krn_write_if_changed("${S_EXPECTED}" "${expected}")
    endif()
endfunction()

# Unchanged files keep their time, so a new configure rebuilds nothing.
function(_krn_write_if_changed file content)
    file(WRITE "${file}.tmp" "${content}")
    file(COPY_FILE "${file}.tmp" "${file}" ONLY_IF_DIFFERENT)
    file(REMOVE "${file}.tmp")
endfunction()
