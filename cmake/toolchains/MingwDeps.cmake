# Imported targets for the static Windows libraries that
# scripts/build-windows-deps puts under MINGW_DEPS_PREFIX:
#   MingwDeps::zlib MingwDeps::bzip2 MingwDeps::lzma
#   MingwDeps::archive  (7z and the other formats, through the three above)
#   MingwDeps::curl     (HTTP and HTTPS through Schannel)
# Static libraries on Windows need their "static" macros, or their headers
# declare every function as imported from a DLL; the targets carry them.
if(NOT MINGW_DEPS_PREFIX OR NOT EXISTS "${MINGW_DEPS_PREFIX}/.complete")
  message(FATAL_ERROR "MINGW_DEPS_PREFIX does not name a finished build of "
                      "scripts/build-windows-deps: '${MINGW_DEPS_PREFIX}'")
endif()

function(_mingw_dep name file)
  cmake_parse_arguments(ARG "" "" "DEFINITIONS;LINK" ${ARGN})
  add_library(MingwDeps::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(
    MingwDeps::${name}
    PROPERTIES IMPORTED_LOCATION "${MINGW_DEPS_PREFIX}/lib/${file}"
               INTERFACE_INCLUDE_DIRECTORIES "${MINGW_DEPS_PREFIX}/include"
               INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINITIONS}"
               INTERFACE_LINK_LIBRARIES "${ARG_LINK}")
endfunction()

if(NOT TARGET MingwDeps::curl)
  _mingw_dep(zlib libz.a)
  _mingw_dep(bzip2 libbz2.a)
  _mingw_dep(lzma liblzma.a DEFINITIONS LZMA_API_STATIC)
  _mingw_dep(archive libarchive.a DEFINITIONS LIBARCHIVE_STATIC
             LINK MingwDeps::lzma MingwDeps::bzip2 MingwDeps::zlib)
  _mingw_dep(curl libcurl.a DEFINITIONS CURL_STATICLIB
             LINK MingwDeps::zlib ws2_32 crypt32 secur32 bcrypt advapi32 winmm)
endif()
