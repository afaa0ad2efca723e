# Install and package rules. A library other projects may use joins with one
# call in its folder's CMakeLists.txt, after add_library:
#
#   vg_public_library(<target> NAME <name> HEADERS <dir>...
#                     [PRIVATE_HEADERS <file name>...]
#                     [PKG_REQUIRES <module>...] [PKG_REQUIRES_PRIVATE <module>...]
#                     [PKG_LIBS <flag>...] [PKG_LIBS_PRIVATE <flag>...])
#
# which makes the alias Vireograph::<name>, adds each HEADERS folder to the
# include path (it is the include root for the build; installed, every folder's
# content lands in the one root <prefix>/include/vireograph, so the same
# spellings hold), installs the library and its headers (all *.h but the
# PRIVATE_HEADERS) into the package's export set, and writes
# vireograph-<name>.pc from the PKG_* arguments (Requires names other modules,
# e.g. vireograph-platform).
#
# Command-line tools install with vg_install_tools(<target>...). Deliverables
# made with vg_add_deliverable install themselves into <libdir>/vireograph.
# The top CMakeLists.txt calls vg_install_package() once, after every area.
include(GNUInstallDirs)

set(VG_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vireograph)
set(VG_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vireograph)
set(VG_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(VG_INSTALL_DELIVERABLEDIR ${CMAKE_INSTALL_LIBDIR}/vireograph)
set(VG_LICENSE MIT)
set_property(GLOBAL PROPERTY VG_PC_MODULES "")

# Writes <libdir>/pkgconfig/<module>.pc. The prefix is found from the file's
# own place, so the installed tree may move.
function(vg_write_pc module description)
  cmake_parse_arguments(PC "" "" "REQUIRES;REQUIRES_PRIVATE;LIBS;LIBS_PRIVATE;CFLAGS" ${ARGN})
  file(RELATIVE_PATH up "/${VG_INSTALL_PKGCONFIGDIR}" "/")
  string(REGEX REPLACE "/$" "" up "${up}")
  foreach(v REQUIRES REQUIRES_PRIVATE LIBS LIBS_PRIVATE CFLAGS)
    list(JOIN PC_${v} " " PC_${v})
  endforeach()
  set(text "prefix=\${pcfiledir}/${up}\n"
           "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
           "includedir=\${prefix}/${VG_INSTALL_INCLUDEDIR}\n\n"
           "Name: ${module}\n"
           "Description: ${description}\n"
           "Version: ${PROJECT_VERSION}\n"
           "License: ${VG_LICENSE}\n"
           "Requires: ${PC_REQUIRES}\n"
           "Requires.private: ${PC_REQUIRES_PRIVATE}\n"
           "Cflags: ${PC_CFLAGS}\n"
           "Libs: ${PC_LIBS}\n"
           "Libs.private: ${PC_LIBS_PRIVATE}\n")
  string(CONCAT text ${text})
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/${module}.pc CONTENT "${text}")
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${module}.pc DESTINATION ${VG_INSTALL_PKGCONFIGDIR})
endfunction()

function(vg_public_library target)
  cmake_parse_arguments(VL "" "NAME"
                        "HEADERS;PRIVATE_HEADERS;PKG_REQUIRES;PKG_REQUIRES_PRIVATE;PKG_LIBS;PKG_LIBS_PRIVATE" ${ARGN})
  if(NOT VL_NAME OR NOT VL_HEADERS)
    message(FATAL_ERROR "vg_public_library(${target}): NAME and HEADERS are required")
  endif()
  add_library(Vireograph::${VL_NAME} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${VL_NAME})
  target_compile_features(${target} PUBLIC cxx_std_20)
  set(excluded "")
  foreach(h IN LISTS VL_PRIVATE_HEADERS)
    list(APPEND excluded PATTERN ${h} EXCLUDE)
  endforeach()
  foreach(dir IN LISTS VL_HEADERS)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${dir}>)
    install(DIRECTORY ${dir}/ DESTINATION ${VG_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h" ${excluded})
  endforeach()
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${VG_INSTALL_INCLUDEDIR}>)
  install(TARGETS ${target} EXPORT VireographTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  get_target_property(output ${target} OUTPUT_NAME)
  if(NOT output)
    set(output ${target})
  endif()
  vg_write_pc(vireograph-${VL_NAME} "Vireograph ${VL_NAME} library"
              REQUIRES ${VL_PKG_REQUIRES} REQUIRES_PRIVATE ${VL_PKG_REQUIRES_PRIVATE}
              CFLAGS "-I\${includedir}" LIBS "-L\${libdir}" -l${output} ${VL_PKG_LIBS}
              LIBS_PRIVATE ${VL_PKG_LIBS_PRIVATE})
  set_property(GLOBAL APPEND PROPERTY VG_PC_MODULES vireograph-${VL_NAME})
endfunction()

# Installed tools find the platform library next to them: <prefix>/lib.
function(vg_install_tools)
  file(RELATIVE_PATH rel "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(${ARGN} PROPERTIES INSTALL_RPATH "$ORIGIN/${rel}")
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# The CMake package (VireographConfig.cmake, the imported targets and
# vg_add_deliverable), the umbrella vireograph.pc and the licence.
function(vg_install_package)
  include(CMakePackageConfigHelpers)
  install(EXPORT VireographTargets NAMESPACE Vireograph:: DESTINATION ${VG_INSTALL_CMAKEDIR})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VireographConfig.cmake.in
                 ${PROJECT_BINARY_DIR}/package/VireographConfig.cmake @ONLY)
  # Before 1.0 a minor release may change the interfaces.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VireographConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/VireographConfig.cmake
                ${PROJECT_BINARY_DIR}/package/VireographConfigVersion.cmake
          DESTINATION ${VG_INSTALL_CMAKEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/Deliverable.cmake
          DESTINATION ${VG_INSTALL_CMAKEDIR} RENAME VireographDeliverable.cmake)
  get_property(modules GLOBAL PROPERTY VG_PC_MODULES)
  vg_write_pc(vireograph "Vireograph: filter framework, pixel library, imaging layer and platform"
              REQUIRES ${modules})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vireograph)
endfunction()
