# gzip_at_build(TARGET FILE): FILE.gz made at build time by the target TARGET (part of all), the way
# Debian keeps manual pages and changelogs: -9, and -n for no name or time stamp, so that a rebuild
# gives the same bytes.
find_program(GZIP gzip REQUIRED)
function(gzip_at_build target file)
  get_filename_component(folder ${file} DIRECTORY)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${file}.gz
                     COMMAND ${GZIP} -9nfk ${name}
                     DEPENDS ${file}
                     WORKING_DIRECTORY ${folder}
                     VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()
