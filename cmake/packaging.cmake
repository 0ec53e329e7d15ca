# What users install, made by CPack (`cmake --build --preset X --target package`):
#   Windows: orlexmon-<version>-win64.zip or -win32.zip, the three programs, a sample orvan.key
#            and the administrator's guide at the top, the bundled host library only in demo\
#            with its own note (so unpacking into the host's folder never replaces the real one);
#   Linux:   orlexmon_<version>_amd64.deb, the four programs and the bundled host library in
#            /usr/lib/orlexmon with links in /usr/bin, the keyword list a conffile in /etc.
# The version is the project's (project() above), the one the programs and resources carry.
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_out})

# A text file for a package, from its UTF-8 source (cmake/text_file.cmake), made at build time.
#   orlexmon_package_text(OUT SOURCE [CRLF] [ENCODING name])
set(packaging_texts)
function(orlexmon_package_text out source)
  cmake_parse_arguments(arg "CRLF" "ENCODING" "" ${ARGN})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${out} -DCRLF=${arg_CRLF}
            -DENCODING=${arg_ENCODING} -P ${PROJECT_SOURCE_DIR}/cmake/text_file.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/text_file.cmake
    COMMENT "Writing ${out}")
  set(packaging_texts ${packaging_texts} ${out} PARENT_SCOPE)
endfunction()

set(CPACK_PACKAGE_NAME orlexmon)
set(CPACK_PACKAGE_VENDOR "orLexmon")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "scores the messages of every user of an Orvan host against a keyword list")
set(CPACK_PACKAGE_CONTACT "orLexmon developers <orlexmon@example.org>")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_OUTPUT_FILE_PREFIX "")
set(CPACK_VERBATIM_VARIABLES TRUE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(bits 64)
  else()
    set(bits 32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME orlexmon-${PROJECT_VERSION}-win${bits})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

  # The guides name the zip they are in and the version block's version.
  set(ORLEXMON_BITS ${bits})
  set(ORLEXMON_VERSION_COMMAS "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, \
${PROJECT_VERSION_PATCH}, ${PROJECT_VERSION_TWEAK}")
  configure_file(${packaging_dir}/windows/README_ja.txt.in ${packaging_out}/README_ja.utf8 @ONLY)
  configure_file(${packaging_dir}/windows/demo_README_ja.txt.in ${packaging_out}/demo_README.utf8
                 @ONLY)
  orlexmon_package_text(${packaging_out}/README_ja.txt ${packaging_out}/README_ja.utf8
                        CRLF ENCODING CP932)
  orlexmon_package_text(${packaging_out}/demo/README_ja.txt ${packaging_out}/demo_README.utf8
                        CRLF ENCODING CP932)
  orlexmon_package_text(${packaging_out}/orvan.key
                        ${PROJECT_SOURCE_DIR}/tools/samples/utf8/orvan.key CRLF ENCODING CP932)
  file(MAKE_DIRECTORY ${packaging_out}/demo)
  add_custom_target(orlexmon_package_texts ALL DEPENDS ${packaging_texts})

  install(TARGETS orlexmon orlexmon-run orlexmon-score RUNTIME DESTINATION .)
  install(FILES ${packaging_out}/README_ja.txt ${packaging_out}/orvan.key DESTINATION .)
  install(TARGETS orvanLib RUNTIME DESTINATION demo ARCHIVE DESTINATION demo EXCLUDE_FROM_ALL)
  install(FILES ${packaging_out}/demo/README_ja.txt DESTINATION demo)
else()
  include(GNUInstallDirs)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION mail)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
  # The extended description (CPack puts the summary above it).
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
orLexmon walks every user of an Orvan groupware host, opens one message
folder per user, scores each message that has no score yet against a
weighted keyword list and writes the hits and points back into the host.
Texts are Shift-JIS (code page 932); kana and full-width forms are folded
before matching.
.
The package holds the window program orlexmon, orlexmon-run (the same run
without a window), the keyword-list tester orlexmon-score, and orvan-host
with liborvanLib.so, a bundled host over an SQLite store to try it with.]=])
  configure_file(${packaging_dir}/linux/conffiles ${packaging_out}/conffiles COPYONLY)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging_out}/conffiles)

  # The programs look for the host library and orvan.key in their own directory (resolved
  # through /proc/self/exe, so the links in /usr/bin lead there): /usr/lib/orlexmon.
  set(private_dir lib/orlexmon)
  set(programs orlexmon orlexmon-run orlexmon-score orvan-host)
  install(TARGETS ${programs} RUNTIME DESTINATION ${private_dir})
  install(TARGETS orvanLib LIBRARY DESTINATION ${private_dir} NAMELINK_SKIP)

  # The links: /usr/bin/PROGRAM -> ../lib/orlexmon/PROGRAM, and the keyword list beside the
  # programs -> the conffile /etc/orlexmon/orvan.key.
  file(MAKE_DIRECTORY ${packaging_out}/links)
  foreach(program ${programs})
    file(CREATE_LINK ../${private_dir}/${program} ${packaging_out}/links/${program} SYMBOLIC)
    install(FILES ${packaging_out}/links/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
  file(CREATE_LINK /etc/orlexmon/orvan.key ${packaging_out}/links/orvan.key SYMBOLIC)
  install(FILES ${packaging_out}/links/orvan.key DESTINATION ${private_dir})
  install(FILES ${PROJECT_SOURCE_DIR}/tools/samples/orvan.key DESTINATION /etc/orlexmon)

  # The manual pages, the copyright file and the changelog, compressed as Debian's policy asks.
  configure_file(${packaging_dir}/linux/changelog.in ${packaging_out}/changelog @ONLY)
  set(compressed)
  foreach(page orlexmon orlexmon-run orlexmon-score orvan-host)
    configure_file(${packaging_dir}/linux/man/${page}.1 ${packaging_out}/man/${page}.1 @ONLY)
    list(APPEND compressed man/${page}.1)
  endforeach()
  list(APPEND compressed changelog)
  set(gz_files)
  foreach(file ${compressed})
    add_custom_command(OUTPUT ${packaging_out}/${file}.gz
      COMMAND gzip -9n -c ${packaging_out}/${file} > ${packaging_out}/${file}.gz
      DEPENDS ${packaging_out}/${file})
    list(APPEND gz_files ${packaging_out}/${file}.gz)
  endforeach()
  add_custom_target(orlexmon_package_texts ALL DEPENDS ${gz_files})
  foreach(page orlexmon orlexmon-run orlexmon-score orvan-host)
    install(FILES ${packaging_out}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  install(FILES ${packaging_dir}/linux/copyright ${packaging_out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/orlexmon)
  # The keyword list is code page 932 by design.
  install(FILES ${packaging_dir}/linux/lintian-overrides DESTINATION
          ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME orlexmon)
endif()

include(CPack)
