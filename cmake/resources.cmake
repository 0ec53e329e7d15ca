# Resources from a resource script.
#
#   orlexmon_resources(NAME SCRIPT FUNCTION)
#
# SCRIPT (a .rc file beside the calling CMakeLists.txt) is the one source of a program's dialogs,
# menus, icon and version block. The static library NAME holds them as the framework's resource
# data: buildtools/rc_reader.cpp, built with the build machine's own compiler, reads the script at
# build time into NAME.cpp, whose FUNCTION() returns them. On Windows the object library NAME_rc
# is the script compiled by windres, for the programs that show the dialogs.
find_program(ORLEXMON_BUILD_CXX NAMES c++ g++ clang++ REQUIRED)
set(ORLEXMON_RC_READER ${PROJECT_BINARY_DIR}/buildtools/rc_reader)
add_custom_command(OUTPUT ${ORLEXMON_RC_READER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/buildtools
  COMMAND ${ORLEXMON_BUILD_CXX} -std=c++20 -O1 -Wall -Wextra -I${PROJECT_SOURCE_DIR}
          ${PROJECT_SOURCE_DIR}/buildtools/rc_reader.cpp -o ${ORLEXMON_RC_READER}
  DEPENDS ${PROJECT_SOURCE_DIR}/buildtools/rc_reader.cpp ${PROJECT_SOURCE_DIR}/framework/resource.h
          ${PROJECT_SOURCE_DIR}/framework/win_types.h
  COMMENT "Building the resource-script reader (build machine)")
add_custom_target(orlexmon_rc_reader DEPENDS ${ORLEXMON_RC_READER})
if(WIN32)
  enable_language(RC)
elseif(ORLEXMON_TESTS)
  # What the reader refuses, and two styles as windres makes them.
  add_test(NAME rc_reader_test
           COMMAND ${PROJECT_SOURCE_DIR}/buildtools/rc_reader_test.sh ${ORLEXMON_RC_READER})
endif()

function(orlexmon_resources name script function)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${script})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  add_custom_command(OUTPUT ${generated}
    COMMAND ${ORLEXMON_RC_READER} ${source} ${generated} ${function}
            -I ${PROJECT_BINARY_DIR}/generated
    DEPENDS ${source} orlexmon_rc_reader ${ORLEXMON_RC_READER}
    DEPFILE ${generated}.d
    COMMENT "Reading ${script} into ${name}.cpp")
  add_library(${name} STATIC ${generated})
  target_link_libraries(${name} PUBLIC orlexmon_framework)
  if(WIN32)
    add_library(${name}_rc OBJECT ${source})
    target_include_directories(${name}_rc PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                               ${PROJECT_BINARY_DIR}/generated)
    # windres leaves no list of the files it read; the reader's output changes whenever one of
    # them does.
    set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${generated})
  endif()
endfunction()
