# qorlum_add_setup(NAME IMAGE <target> | IMAGE_FILE <file>  HELP <file> PACK <file>
#                  OUTPUT <file> [NOT_ALL])
#
# Makes a self-installing file, in the default build unless NOT_ALL: the program image of
# target IMAGE exactly as built (or the file IMAGE_FILE, made by another step), then the help
# document, the pack and the 8-byte trailer of their offsets. It is made again whenever the
# image, the help or the pack changes.
#
# qorlum_append_setup_pieces(TOOL <program> IMAGE <file> HELP <file> PACK <file> OUTPUT <file>)
#
# The same step at once, in script mode (cmake -P), for scripts/package-setup.sh.
function(qorlum_add_setup name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NOT_ALL" "IMAGE;IMAGE_FILE;HELP;PACK;OUTPUT" "")
  if(arg_IMAGE)
    set(image $<TARGET_FILE:${arg_IMAGE}>)
  else()
    set(image ${arg_IMAGE_FILE})
  endif()
  if(NOT image OR NOT arg_HELP OR NOT arg_PACK OR NOT arg_OUTPUT)
    message(FATAL_ERROR
      "qorlum_add_setup(${name}): IMAGE or IMAGE_FILE, HELP, PACK and OUTPUT are required")
  endif()
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND qorlum-append-tail ${image} ${arg_HELP} ${arg_PACK} ${arg_OUTPUT}
    DEPENDS qorlum-append-tail ${arg_IMAGE} ${arg_IMAGE_FILE} ${arg_HELP} ${arg_PACK}
    COMMENT "Appending the help and the pack to the player: ${name}"
    VERBATIM)
  if(arg_NOT_ALL)
    add_custom_target(${name} DEPENDS ${arg_OUTPUT})
  else()
    add_custom_target(${name} ALL DEPENDS ${arg_OUTPUT})
  endif()
endfunction()

function(qorlum_append_setup_pieces)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TOOL;IMAGE;HELP;PACK;OUTPUT" "")
  execute_process(COMMAND ${arg_TOOL} ${arg_IMAGE} ${arg_HELP} ${arg_PACK} ${arg_OUTPUT}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the setup file ${arg_OUTPUT} was not made")
  endif()
endfunction()
