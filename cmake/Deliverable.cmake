# vg_add_deliverable(<name> SOURCES src... [CORE src...] [OUTPUT_DIR dir] [EXPORTS name...] [PIX]
#                    [LIBRARIES lib...])
#
# Builds lib<name>.so, an in-process COM server that exports only its entry
# points with C linkage: DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
# DllUnregisterServer and any extra names given with EXPORTS. Everything else
# is hidden (-fvisibility=hidden and a version script). The framework (and,
# with PIX, the pixel library) is linked statically, so each deliverable
# carries its own copy. The calling folder is on the include path.
#
# CORE puts the deliverable's code but its entry points into a static library
# of its own, <name in lower case>_core, compiled as the shared object's own
# code is (position-independent, hidden visibility) and linked into it. Tests
# and benchmarks that look inside the deliverable link the core rather than
# compile its sources again; it carries the folder as an include path and the
# deliverable's libraries. The core's name is the deliverable's property
# VG_CORE (empty without CORE). The module file with the entry points stays
# in SOURCES.
#
# Inside Vireograph's own build, real deliverables land in lib/deliverables,
# which the run script registers, and install into <libdir>/vireograph;
# OUTPUT_DIR puts a test server elsewhere, and it is not installed. In another
# project (find_package(Vireograph) or add_subdirectory) the library lands
# where that project's libraries do and the project installs it itself.
#
# Every deliverable carries the project's version in a version record (the
# ".vg_version" section the platform's version-info calls read).
set(VG_DELIVERABLE_VERSION "${PROJECT_VERSION}")

function(vg_add_deliverable name)
  cmake_parse_arguments(VGD "PIX" "OUTPUT_DIR" "SOURCES;CORE;EXPORTS;LIBRARIES" ${ARGN})
  if(NOT VGD_SOURCES)
    message(FATAL_ERROR "vg_add_deliverable(${name}): no SOURCES")
  endif()
  set(install_dir "")
  if(NOT VGD_OUTPUT_DIR AND VG_DELIVERABLE_DIR)
    set(VGD_OUTPUT_DIR ${VG_DELIVERABLE_DIR})
    set(install_dir ${VG_INSTALL_DELIVERABLEDIR})
  endif()

  set(exports DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer ${VGD_EXPORTS})
  set(script "{\n  global:\n")
  foreach(sym IN LISTS exports)
    string(APPEND script "    ${sym};\n")
  endforeach()
  string(APPEND script "  local:\n    *;\n};\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
  file(GENERATE OUTPUT ${map} CONTENT "${script}")

  # The version record: product and file version major.minor.patch.tweak.
  string(REGEX MATCHALL "[0-9]+" parts "${VG_DELIVERABLE_VERSION}.0.0.0.0")
  list(GET parts 0 v0)
  list(GET parts 1 v1)
  list(GET parts 2 v2)
  list(GET parts 3 v3)
  math(EXPR ms "(${v0} << 16) | ${v1}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR ls "(${v2} << 16) | ${v3}" OUTPUT_FORMAT HEXADECIMAL)
  set(version_src ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.cpp)
  file(GENERATE OUTPUT ${version_src} CONTENT
"// The version record of lib${name}.so (VS_FIXEDFILEINFO), read by GetFileVersionInfoW.
__attribute__((section(\".vg_version\"), used, aligned(4)))
static const unsigned int vg_version_record[13] = {
    0xFEEF04BDu, 0x00010000u, ${ms}u, ${ls}u, ${ms}u, ${ls}u, 0x3Fu, 0u, 0x40004u, 2u, 0u, 0u, 0u};
")
  set(libraries Vireograph::framework ${VGD_LIBRARIES})
  if(VGD_PIX)
    list(APPEND libraries Vireograph::pix)
  endif()
  set(hidden CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set(core "")
  if(VGD_CORE)
    string(TOLOWER ${name}_core core)
    add_library(${core} STATIC ${VGD_CORE})
    set_target_properties(${core} PROPERTIES ${hidden} POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${core} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${core} PUBLIC ${libraries})
  endif()

  add_library(${name} SHARED ${VGD_SOURCES} ${version_src})
  set_target_properties(${name} PROPERTIES ${hidden} LINK_DEPENDS ${map} VG_CORE "${core}")
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(VGD_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${VGD_OUTPUT_DIR})
  endif()
  if(install_dir)
    install(TARGETS ${name} LIBRARY DESTINATION ${install_dir})
  endif()
  target_link_options(${name} PRIVATE "LINKER:--version-script=${map}"
                      "LINKER:--exclude-libs,ALL")
  target_link_libraries(${name} PRIVATE ${core} ${libraries})
endfunction()
