# Finishes the page after each link: cmake -DSRC=web/page/sw.js -DDIR=build/web -P stamp_sw.cmake
# - the large files get brotli (.br) and gzip (.gz) copies beside them, which web/serve.js sends to
#   a browser that takes them (brotli is left out where the machine has no brotli program);
# - index.html learns each large file's size as the page uses it and as it travels, for the
#   loading bar (the page measures what arrived against them);
# - the service worker gets a version named after the built files, so that a new build replaces
#   the copy a phone keeps.
find_program(BROTLI brotli)
find_program(GZIP gzip REQUIRED)
set(sizes "")
foreach(f swerve.js swerve.wasm swerve.data)
  file(REMOVE "${DIR}/${f}.br" "${DIR}/${f}.gz")
  # Written afresh (not stamped with the file's own time): the server takes a copy only when it is
  # as new as its file.
  execute_process(COMMAND ${GZIP} -9 -n -c "${DIR}/${f}" OUTPUT_FILE "${DIR}/${f}.gz" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${DIR}/${f} failed")
  endif()
  file(SIZE "${DIR}/${f}" raw)
  set(travel "")
  if(BROTLI)
    execute_process(COMMAND ${BROTLI} -q 11 -f -n -o "${DIR}/${f}.br" "${DIR}/${f}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "brotli ${DIR}/${f} failed")
    endif()
    # Readable as the other built files are (brotli makes its file for its owner alone).
    file(CHMOD "${DIR}/${f}.br" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(SIZE "${DIR}/${f}.br" br)
    string(APPEND travel "\"br\":${br},")
  endif()
  file(SIZE "${DIR}/${f}.gz" gz)
  string(APPEND travel "\"gzip\":${gz}")
  string(APPEND sizes "\"${f}\":{\"raw\":${raw},${travel}},")
endforeach()
string(REGEX REPLACE ",$" "" sizes "${sizes}")
file(READ "${DIR}/index.html" page)
string(REPLACE "var SWERVE_SIZES = null;" "var SWERVE_SIZES = {${sizes}};" page "${page}")
file(WRITE "${DIR}/index.html" "${page}")
file(REMOVE "${DIR}/index.html.gz")
execute_process(COMMAND ${GZIP} -9 -n -c "${DIR}/index.html" OUTPUT_FILE "${DIR}/index.html.gz")

set(parts "")
foreach(f swerve.js swerve.wasm swerve.data index.html)
  file(SHA256 "${DIR}/${f}" h)
  string(APPEND parts "${h}")
endforeach()
string(SHA256 version "${parts}")
string(SUBSTRING "${version}" 0 16 version)
file(READ "${SRC}" text)
string(REPLACE "'swerve-dev'" "'swerve-${version}'" text "${text}")
file(WRITE "${DIR}/sw.js" "${text}")
