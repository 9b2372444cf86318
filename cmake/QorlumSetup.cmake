# qorlum_add_setup(NAME IMAGE <target> HELP <file> PACK <file> OUTPUT <file>)
#
# Makes a self-installing file in the default build: the program image of target IMAGE exactly
# as built, then the help document, the pack and the 8-byte trailer of their offsets. It is
# made again whenever the image, the help or the pack changes.
#
# qorlum_append_setup_pieces(TOOL <program> IMAGE <file> HELP <file> PACK <file> OUTPUT <file>)
#
# The same step at once, in script mode (cmake -P), for scripts/package-setup.sh.
function(qorlum_add_setup name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "IMAGE;HELP;PACK;OUTPUT" "")
  if(NOT arg_IMAGE OR NOT arg_HELP OR NOT arg_PACK OR NOT arg_OUTPUT)
    message(FATAL_ERROR "qorlum_add_setup(${name}): IMAGE, HELP, PACK and OUTPUT are required")
  endif()
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND qorlum-append-tail $<TARGET_FILE:${arg_IMAGE}> ${arg_HELP} ${arg_PACK} ${arg_OUTPUT}
    DEPENDS qorlum-append-tail ${arg_IMAGE} ${arg_HELP} ${arg_PACK}
    COMMENT "Appending the help and the pack to ${arg_IMAGE}: ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${arg_OUTPUT})
endfunction()

function(qorlum_append_setup_pieces)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TOOL;IMAGE;HELP;PACK;OUTPUT" "")
  execute_process(COMMAND ${arg_TOOL} ${arg_IMAGE} ${arg_HELP} ${arg_PACK} ${arg_OUTPUT}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the setup file ${arg_OUTPUT} was not made")
  endif()
endfunction()
