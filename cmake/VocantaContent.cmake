# vocanta_add_content(<target> <dir> [SUBST TOKEN=VALUE ...])
#
# Compiles every file under <dir> into a static library <target> that defines
# vocanta::bundle::embedded_assets(). Link exactly one such library into an
# executable. SUBST pairs are replaced in the .js and .html files.
#
# The glob is re-checked on every build (CONFIGURE_DEPENDS), so adding,
# removing or changing any file under <dir> regenerates the table; compressed
# streams are cached per file in the build folder.
function(vocanta_add_content target dir)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "SUBST")
  get_filename_component(dir "${dir}" ABSOLUTE)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS LIST_DIRECTORIES false "${dir}/*")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(symbol "${target}_streams")
  set(subst_args "")
  foreach(pair IN LISTS ARG_SUBST)
    list(APPEND subst_args --subst "${pair}")
  endforeach()
  # A removed file or a changed substitution leaves every remaining input
  # older than the table; this file changes with them and forces the rerun.
  set(inputs "${out}/inputs.txt")
  string(REPLACE ";" "\n" listing "${ARG_SUBST};${sources}")
  file(WRITE "${inputs}.new" "${listing}\n")
  configure_file("${inputs}.new" "${inputs}" COPYONLY)
  add_custom_command(
    OUTPUT "${out}/${symbol}.S" "${out}/${symbol}.cc"
    COMMAND vocanta-bundle-gen --input "${dir}" --output-dir "${out}" --cache "${out}/cache"
            --symbol "${symbol}" ${subst_args}
    DEPENDS vocanta-bundle-gen ${sources} "${inputs}"
    COMMENT "Compressing ${dir} into ${target}"
    VERBATIM)
  add_library(${target} STATIC "${out}/${symbol}.S" "${out}/${symbol}.cc")
  target_link_libraries(${target} PUBLIC vocanta_bundle)
endfunction()
