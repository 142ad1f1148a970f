# The browser build's libraries, as the desktop's find_package calls would give
# them: Bullet, Dear ImGui, simdjson and SQLite built from Debian's sources by
# scripts/setup-web.sh, and the header-only ones (glm, nlohmann, fmt in its
# header-only mode, fast_float, stb) from the installed Debian packages.
set(GLOWSHOT_WEB_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Where scripts/setup-web.sh built the WebAssembly libraries")
if(NOT EXISTS "${GLOWSHOT_WEB_DEPS}/lib/libbullet.a")
  message(FATAL_ERROR "No WebAssembly libraries in ${GLOWSHOT_WEB_DEPS}: run scripts/setup-web.sh first")
endif()
set(WEB_INCLUDE "${GLOWSHOT_WEB_DEPS}/include")
set(WEB_LIB "${GLOWSHOT_WEB_DEPS}/lib")

# Emscripten's JS tools find Debian's node modules only through NODE_PATH.
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

# The game catches a few exceptions (bad files); WebAssembly's own handling is the fast one.
add_compile_options(-fwasm-exceptions)
# libc++ 14 has only <experimental/coroutine> (engine/Coroutine.h); Clang 14 says so at every routine.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)
include_directories(SYSTEM "${WEB_INCLUDE}")

function(web_library name)
  cmake_parse_arguments(W "" "" "LIBS;INCLUDE;DEFINES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${W_LIBS}"
    INTERFACE_INCLUDE_DIRECTORIES "${W_INCLUDE}" INTERFACE_COMPILE_DEFINITIONS "${W_DEFINES}")
endfunction()

web_library(simdjson::simdjson LIBS "${WEB_LIB}/libsimdjson.a" INCLUDE "${WEB_INCLUDE}")
web_library(SQLite::SQLite3 LIBS "${WEB_LIB}/libsqlite3.a" INCLUDE "${WEB_INCLUDE}")
web_library(nlohmann_json::nlohmann_json INCLUDE "${WEB_INCLUDE}")
web_library(glm::glm INCLUDE "${WEB_INCLUDE}")
web_library(fmt::fmt INCLUDE "${WEB_INCLUDE}" DEFINES FMT_HEADER_ONLY)
web_library(glowshot_web_imgui LIBS "${WEB_LIB}/libimgui.a" INCLUDE "${WEB_INCLUDE}/imgui")
# stb is header-only on the web (Debian's libstb.so holds its implementations on the desktop).
file(WRITE "${CMAKE_BINARY_DIR}/stb_implementations.cpp" "#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_truetype.h>
")
add_library(glowshot_web_stb STATIC "${CMAKE_BINARY_DIR}/stb_implementations.cpp")
target_include_directories(glowshot_web_stb PUBLIC "${WEB_INCLUDE}/stb")
target_compile_options(glowshot_web_stb PRIVATE -w)
set(BULLET_INCLUDE_DIRS "${WEB_INCLUDE}/bullet")
set(BULLET_COLLISION_LIBRARY "${WEB_LIB}/libbullet.a")
set(BULLET_MATH_LIBRARY "")

# Packaged into the page's data file at these paths.
set(GLOWSHOT_ASSETS_DIR "/assets")
