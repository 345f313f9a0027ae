# The Windows program file's resources: its icon (made from the committed PNGs), its version and
# its manifest (per-monitor DPI, long paths, Windows 10 and 11). Included by src/app.
function(pelora_windows_resources target)
  set(here ${PROJECT_SOURCE_DIR}/packaging/windows)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/windows)
  file(MAKE_DIRECTORY ${out})
  find_program(PELORA_CONVERT NAMES convert magick REQUIRED)
  set(sizes 256 128 64 48 32)
  set(pngs)
  foreach(size ${sizes})
    list(APPEND pngs ${PROJECT_SOURCE_DIR}/assets/icon-${size}.png)
  endforeach()
  set(PELORA_ICON ${out}/pelora.ico)
  add_custom_command(OUTPUT ${PELORA_ICON}
                     COMMAND ${PELORA_CONVERT} ${pngs} ${PELORA_ICON}
                     DEPENDS ${pngs}
                     VERBATIM)

  set(PELORA_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
  set(PELORA_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0)
  set(PELORA_MANIFEST ${out}/pelora.manifest)
  configure_file(${here}/pelora.manifest ${PELORA_MANIFEST} @ONLY)
  configure_file(${here}/pelora.rc.in ${out}/pelora.rc @ONLY)
  set_source_files_properties(${out}/pelora.rc PROPERTIES OBJECT_DEPENDS "${PELORA_ICON};${PELORA_MANIFEST}")
  target_sources(${target} PRIVATE ${out}/pelora.rc)
  # A window program (no console), stripped, and with none of the toolchain's own DLLs.
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  target_link_options(${target} PRIVATE -s)
endfunction()
