# vocanta_add_icons(<out_var> <icons_dir>)
#
# Compiles the PNG window icons in <icons_dir> into a GResource source and
# sets <out_var> to it (empty when the folder holds none). The generated
# source registers itself at load time, so it goes straight into each
# program: a static library would drop it as unreferenced.
function(vocanta_add_icons out_var icons_dir)
  file(GLOB icons CONFIGURE_DEPENDS ${icons_dir}/*.png)
  if(NOT icons)
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
  set(entries "")
  foreach(icon IN LISTS icons)
    get_filename_component(name ${icon} NAME)
    string(APPEND entries "    <file alias=\"${name}\">${icon}</file>\n")
  endforeach()
  set(xml ${CMAKE_CURRENT_BINARY_DIR}/icons.gresource.xml)
  file(CONFIGURE OUTPUT ${xml} CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<gresources>
  <gresource prefix=\"/com/vocanta/desktop/icons\">
${entries}  </gresource>
</gresources>
")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/icons_resources.c)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --target=${source} ${xml}
    DEPENDS ${xml} ${icons}
    VERBATIM)
  set(${out_var} ${source} PARENT_SCOPE)
endfunction()
