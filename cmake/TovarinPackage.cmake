# The stack as a product: libtovarin (one library made of the stack's folder
# libraries), its headers under include/tovarin/ by folder, the CMake package
# Tovarin (imported target Tovarin::tovarin), tovarin.pc, the tool with its
# man page, the guide and the examples' sources; `cpack -G DEB` packs them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
find_package(Threads REQUIRED)

# libtovarin holds the objects of every static library the stack's folders
# define, so a class added to a folder lands in it without a change here.
set(tovarin_stack_parts)
foreach(folder IN LISTS tovarin_stack_folders)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND tovarin_stack_parts $<TARGET_OBJECTS:${target}>)
    endif()
  endforeach()
endforeach()

add_library(tovarin_stack ${tovarin_stack_parts})
add_library(Tovarin::tovarin ALIAS tovarin_stack)
set_target_properties(tovarin_stack PROPERTIES
  OUTPUT_NAME tovarin
  EXPORT_NAME tovarin
  LINKER_LANGUAGE CXX
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_compile_features(tovarin_stack PUBLIC cxx_std_20)
# Headers include each other by folder ("session/Snmp.h"), so include/tovarin
# is on the path beside include (for <tovarin/tovarin.h>).
target_include_directories(tovarin_stack PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/tovarin>)

# LibTomCrypt has the same target name here and in the installed package
# (cmake/TovarinConfig.cmake.in), which finds it the same way.
find_path(TOVARIN_TOMCRYPT_INCLUDE_DIR tomcrypt.h REQUIRED)
find_library(TOVARIN_TOMCRYPT_LIBRARY tomcrypt REQUIRED)
add_library(Tovarin::tomcrypt UNKNOWN IMPORTED)
set_target_properties(Tovarin::tomcrypt PROPERTIES
  IMPORTED_LOCATION "${TOVARIN_TOMCRYPT_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${TOVARIN_TOMCRYPT_INCLUDE_DIR}")
target_link_libraries(tovarin_stack PUBLIC Threads::Threads PRIVATE Tovarin::tomcrypt)

# Installation.
install(TARGETS tovarin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tovarin_stack EXPORT TovarinTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(folder IN LISTS tovarin_stack_folders)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tovarin/${folder})
endforeach()
install(FILES include/tovarin/tovarin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tovarin)

set(tovarin_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tovarin)
install(EXPORT TovarinTargets NAMESPACE Tovarin:: DESTINATION ${tovarin_cmake_dir})
configure_package_config_file(cmake/TovarinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TovarinConfig.cmake INSTALL_DESTINATION ${tovarin_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TovarinConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TovarinConfig.cmake
              ${PROJECT_BINARY_DIR}/TovarinConfigVersion.cmake
        DESTINATION ${tovarin_cmake_dir})

# tovarin.pc finds its prefix from its own place, so the tree can move. A
# static libtovarin needs its dependencies on every link line.
file(RELATIVE_PATH tovarin_pc_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" tovarin_pc_prefix "${tovarin_pc_prefix}")
set(tovarin_pc_deps "-ltomcrypt -pthread")
if(BUILD_SHARED_LIBS)
  set(tovarin_pc_libs "")
  set(tovarin_pc_libs_private "${tovarin_pc_deps}")
else()
  set(tovarin_pc_libs " ${tovarin_pc_deps}")
  set(tovarin_pc_libs_private "")
endif()
configure_file(cmake/tovarin.pc.in ${PROJECT_BINARY_DIR}/tovarin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tovarin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES docs/tovarin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(tovarin_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tovarin)
install(FILES README.md docs/library.md DESTINATION ${tovarin_doc_dir})
file(GLOB tovarin_example_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.cpp)
install(FILES ${tovarin_example_files} examples/CMakeLists.txt
        DESTINATION ${tovarin_doc_dir}/examples)

# Debian package of everything above (cpack -G DEB in the build tree).
set(CPACK_PACKAGE_NAME tovarin)
set(CPACK_PACKAGE_VENDOR "Tovarin project")
set(CPACK_PACKAGE_CONTACT "Tovarin developers <tovarin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "SNMP manager command-line tool and C++20 SNMP v1/v2c/v3 stack")
set(CPACK_PACKAGE_DESCRIPTION
    "tovarin reads one SNMP variable from a network device over SNMP v1, v2c or v3.
The package also holds libtovarin, the SNMP stack underneath, with its headers,
CMake package, pkg-config file, guide and examples.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Linking libtovarin needs LibTomCrypt's development files.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libtomcrypt-dev, pkg-config")
include(CPack)
