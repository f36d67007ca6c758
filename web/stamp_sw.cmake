# Writes the service worker into the build with a version named after the built files, so that a
# new build replaces the copy a phone keeps. cmake -DSRC=web/page/sw.js -DDIR=build/web -P stamp_sw.cmake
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
