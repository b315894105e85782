# tarv_add_plugin(NAME SOURCES... LIBS libs...)
# A plug-in library lib<NAME>.so for a host to dlopen: the sources, the static
# libraries in LIBS and the platform stack below them, exporting only
# KeltoRegisterPlugin and KeltoRegisterPluginFree. The library carries the
# station code and runs the units' load sequence (common, then station) when
# it is loaded and their unload sequence when unloaded.

set(TARV_PLUGIN_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/TarvPluginExports.map)

# The load/unload hook lives in its own archive, taken whole and placed after
# every other library: the linker then lists its initialiser after the static
# initialisers of all the code it starts.
add_library(tarv_pluginload STATIC ${CMAKE_CURRENT_LIST_DIR}/TarvPluginLoad.cpp)

# Links target as a plug-in library is linked: LIBS, the station code, the
# platform stack and the load/unload hook.
function(tarv_link_plugin_code target)
  target_link_options(${target} PRIVATE
    "LINKER:--no-undefined"
    # Pull the unit sequence (and all it calls) out of the archives on their
    # first pass, before the hook that calls it is seen.
    "LINKER:-u,_Z15InitializeUnitsv"
    "LINKER:-u,_Z13FinalizeUnitsv"
    "LINKER:-u,_Z22InitializeStationUnitsv"
    "LINKER:-u,_Z20FinalizeStationUnitsv")
  target_link_libraries(${target} PRIVATE
    ${ARGN} tarv_station_units tarv_station_terminal tarv_station_screens tarv_station_devices
    tarv_station_print tarv_print tarv_serial tarv_controls tarv_common tarv_ora tarv_win tarv_vcl
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,tarv_pluginload>")
endfunction()

function(tarv_add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_link_options(${name} PRIVATE "LINKER:--version-script=${TARV_PLUGIN_EXPORTS_MAP}")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${TARV_PLUGIN_EXPORTS_MAP})
  tarv_link_plugin_code(${name} ${P_LIBS})
endfunction()
