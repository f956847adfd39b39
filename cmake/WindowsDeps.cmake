# The libraries of the Windows build, under the names the Linux build finds
# them by, so the layers' CMake files link the same names on both:
#   CURL::libcurl           libcurl with Schannel (MingwDeps::curl)
#   PkgConfig::LIBARCHIVE   libarchive with liblzma, bzip2, zlib (MingwDeps::archive)
#   nlohmann_json::nlohmann_json  the header-only JSON library of the build machine
# Hashing goes through the system (BCrypt), so there is no OpenSSL.
include(${CMAKE_CURRENT_LIST_DIR}/toolchains/MingwDeps.cmake)

add_library(CURL::libcurl ALIAS MingwDeps::curl)
add_library(PkgConfig::LIBARCHIVE ALIAS MingwDeps::archive)

# nlohmann/json is headers only, the same for every target; the cross build
# searches only the MinGW tree, so take Debian's copy from the build machine.
# Only its own folder is put on the include path (through a link in the build
# tree), never the build machine's /usr/include.
find_path(KRN_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_json_include ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${_json_include})
file(CREATE_LINK ${KRN_NLOHMANN_JSON_DIR}/nlohmann ${_json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_json_include})

# Every Windows source is built for wide-character APIs on Windows 7 and later.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsDelayLoad.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsSigning.cmake)
# The resource compiler, for the programs' manifests, icons and versions.
enable_language(RC)
