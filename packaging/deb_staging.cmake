# Run by CPack on its staging tree before packing, to give the tree what a
# Debian package holds beyond `make install`: the manual pages gzipped as
# Debian wants them (gzip -9n, no name or time stamp inside), and in
# /usr/share/doc/kiraso the machine-readable copyright file, made from
# LICENSE, and the gzipped Debian changelog; and the lintian overrides.
set(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${staging}")
  message(FATAL_ERROR "no staging tree at ${staging}")
endif()

function(gzip_exactly file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

file(GLOB_RECURSE pages "${staging}/share/man/*.[1-9]")
foreach(page IN LISTS pages)
  gzip_exactly("${page}")
endforeach()

set(doc "${staging}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")

# The licence text in the copyright file's form: every line indented by one
# blank, an empty line as " .".
file(READ "${CPACK_KIRASO_SOURCE_DIR}/LICENSE" licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([0-9]+) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE does not start as an MIT licence with its copyright line")
endif()
set(years "${CMAKE_MATCH_1}")
set(holder "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " text " ${CMAKE_MATCH_3}")
string(REPLACE "\n \n" "\n .\n" text "${text}")
string(APPEND text "\n")
file(WRITE "${doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${years} ${holder}
License: Expat
Comment: The MIT licence, as in the file LICENSE of the source.

License: Expat
${text}")

file(COPY_FILE "${CPACK_KIRASO_SOURCE_DIR}/packaging/changelog" "${doc}/changelog.Debian")
gzip_exactly("${doc}/changelog.Debian")

file(MAKE_DIRECTORY "${staging}/share/lintian/overrides")
file(COPY_FILE "${CPACK_KIRASO_SOURCE_DIR}/packaging/lintian-overrides"
     "${staging}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")

# The tree as packed: files 0644 (programs 0755), folders 0755, whatever the
# umask of the one who builds.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${staging}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                     WORLD_EXECUTE)
  elseif(NOT path MATCHES "/bin/[^/]+$")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
