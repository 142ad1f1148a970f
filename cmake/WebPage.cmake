# The page: glowshot.js, glowshot.wasm and glowshot.data (the level table, the
# settings and the font) beside index.html in build-web/page, a folder any
# static host serves as it is (no threads, so no cross-origin isolation headers).
set(WEB_PAGE_DIR "${CMAKE_BINARY_DIR}/page")
add_executable(glowshot-web src/app/WebMain.cpp src/app/GameHost.cpp src/app/ScreenshotDriver.cpp
  src/app/FrameStatsDriver.cpp src/app/CommonOptions.cpp src/app/GameStart.cpp)
target_link_libraries(glowshot-web PRIVATE glowshot_apps glowshot_game glowshot_backend_web glowshot_backend_openal
  glowshot_web_stb nlohmann_json::nlohmann_json)
set(WEB_FONT "${GLOWSHOT_WEB_DEPS}/fonts/DejaVuSans-Bold.ttf")  # Latin-1 only (scripts/setup-web.sh)
set(WEB_PACKAGED "${CMAKE_SOURCE_DIR}/assets/Levels.json" "${CMAKE_SOURCE_DIR}/assets/settings.json" "${WEB_FONT}")
target_link_options(glowshot-web PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free"
  "-sEXPORTED_RUNTIME_METHODS=ccall,FS"
  # SHELL: keeps the repeated flag (CMake folds repeated options into one).
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/Levels.json@/assets/Levels.json"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/settings.json@/assets/settings.json"
  "SHELL:--preload-file ${WEB_FONT}@/fonts/DejaVuSans-Bold.ttf")
set_target_properties(glowshot-web PROPERTIES OUTPUT_NAME glowshot SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${WEB_PAGE_DIR}" LINK_DEPENDS "${WEB_PACKAGED}")
# Emscripten writes its own HTML with a step that fails here; the page is ours.
set(WEB_PAGE_FILES index.html favicon.svg)
set(WEB_PAGE_OUTPUTS)
foreach(file ${WEB_PAGE_FILES})
  add_custom_command(OUTPUT "${WEB_PAGE_DIR}/${file}" DEPENDS "${CMAKE_SOURCE_DIR}/web/${file}"
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/web/${file}" "${WEB_PAGE_DIR}/${file}")
  list(APPEND WEB_PAGE_OUTPUTS "${WEB_PAGE_DIR}/${file}")
endforeach()
add_custom_target(glowshot-web-page ALL DEPENDS ${WEB_PAGE_OUTPUTS})
