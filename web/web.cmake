# The browser build (emscripten; `cmake --preset web`, made by scripts/web). SDL2, SDL2_ttf,
# SDL2_mixer, FreeType and SQLite come from build/web-libs (built from Debian's sources by
# scripts/web); GL ES 3 is emscripten's WebGL 2; the two stb files are compiled in.

# emscripten's libc++ lacks <coroutine> and floating-point from_chars; web/compat supplies them.
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/web/compat)
# The coroutines hand control from one to the next (symmetric transfer), which needs real tail
# calls so that a long chain does not grow the stack. C++ exceptions are caught as on the desktop.
add_compile_options(-mtail-call -fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-mtail-call -fexceptions -sALLOW_MEMORY_GROWTH=1)
# The room server's WebSocket door and the online service over fetch (both between frames).
add_link_options(-lwebsocket.js -sFETCH=1)

# No threads in the browser build; the platform links this name on the desktop.
add_library(Threads::Threads INTERFACE IMPORTED)

# Debian's JSON library is headers only and the same for any target; its folder alone is taken
# (not /usr/include, whose C library is the machine's).
set(SWERVE_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${SWERVE_HOST_HEADERS})
file(CREATE_LINK /usr/include/nlohmann ${SWERVE_HOST_HEADERS}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${SWERVE_HOST_HEADERS})

find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(SDL2_mixer REQUIRED CONFIG)
find_package(Freetype REQUIRED)

add_library(swerve_stb STATIC ${CMAKE_SOURCE_DIR}/web/stb.c)
find_path(SWERVE_STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)
target_include_directories(swerve_stb SYSTEM PUBLIC ${SWERVE_STB_INCLUDE_DIR})

add_library(swerve_window_libs INTERFACE)
target_link_libraries(swerve_window_libs INTERFACE SDL2::SDL2-static SDL2_ttf::SDL2_ttf-static
  SDL2_mixer::SDL2_mixer-static Freetype::Freetype swerve_stb)
target_link_options(swerve_window_libs INTERFACE -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)

# Called once the targets exist.
function(swerve_web_targets)
  # The sim runs under node on the machine's own files.
  target_link_options(swerve-sim PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1)
  target_link_libraries(swerve-sim PRIVATE swerve_window_libs)

  # The page: the game, its resources and the subset fonts packed into swerve.data, the page's
  # own files copied beside it, then compressed and stamped (web/stamp_sw.cmake).
  set(fonts ${CMAKE_BINARY_DIR}/fonts)
  # The tables' texts, the house ads' texts, and the sources' literals (icons, the languages' own
  # names).
  file(GLOB tables CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/Data/*.csv ${CMAKE_SOURCE_DIR}/resources/Ads/*.json)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
  list(APPEND tables ${sources})
  add_custom_command(OUTPUT ${fonts}/.made
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${fonts}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/web/subset_fonts.py ${fonts} ${tables}
    COMMAND ${CMAKE_COMMAND} -E touch ${fonts}/.made
    DEPENDS ${CMAKE_SOURCE_DIR}/web/subset_fonts.py ${tables}
    COMMENT "Fonts cut to the characters the game shows")
  add_custom_target(swerve_fonts DEPENDS ${fonts}/.made)
  add_dependencies(swerve swerve_fonts)
  target_link_options(swerve PRIVATE
    -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sINITIAL_MEMORY=67108864 -lidbfs.js
    "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','ccall']"
    # SDL's audio calls these from JavaScript; the list is a file because of the '$' in the names.
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library-funcs.json
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/resources@/resources"
    "SHELL:--preload-file ${fonts}@/usr/share/fonts/truetype/noto"
    "SHELL:--exclude-file *.md" "SHELL:--exclude-file *lobby_music.wav" "SHELL:--exclude-file */.made"
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js" "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/library.js")
  # swerve.data is packed at link time, so a changed resource or font links again.
  file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
  set_property(TARGET swerve APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/pre.js ${CMAKE_SOURCE_DIR}/web/library.js
    ${fonts}/.made ${resource_files})
  file(GLOB page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/page/*)
  # The page's files are copied and stamped after the link, so a change to one links again.
  set_property(TARGET swerve APPEND PROPERTY LINK_DEPENDS ${page_files} ${CMAKE_SOURCE_DIR}/web/stamp_sw.cmake)
  list(FILTER page_files EXCLUDE REGEX "/sw\\.js$")
  add_custom_command(TARGET swerve POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${page_files} $<TARGET_FILE_DIR:swerve>
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/web/page/sw.js -DDIR=$<TARGET_FILE_DIR:swerve>
      -P ${CMAKE_SOURCE_DIR}/web/stamp_sw.cmake)
endfunction()

# The HTTP client of the online service is left out of the browser build (no sockets in a page);
# what only it uses stays unused there.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/services/CloudBackend.cpp PROPERTIES
  COMPILE_OPTIONS "-Wno-unused-function;-Wno-unused-private-field")
