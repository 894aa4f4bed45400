# Run by CPack after it has made the Debian package. CPack gives a package postinst and postrm
# scripts that call ldconfig as soon as it holds a shared object under /usr/lib; the only one
# here is the browser module in /usr/lib/quorvane, which the program loads by its path, so the
# dynamic linker's cache never needs to know it. The package is rebuilt without those scripts.
find_program(QV_DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${QV_DPKG_DEB} --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    file(READ "${tree}/DEBIAN/${script}" content LIMIT 4096)
    # Only CPack's own script, which does nothing but call ldconfig.
    string(REGEX REPLACE "#[^\n]*\n|set -e\n|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n|ldconfig\n|fi\n|[ \t\n]" "" rest "${content}")
    if(rest STREQUAL "")
      file(REMOVE "${tree}/DEBIAN/${script}")
    endif()
  endforeach()
  execute_process(COMMAND ${QV_DPKG_DEB} --root-owner-group --build "${tree}" "${package}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
