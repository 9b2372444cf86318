# A library whose headers its users include as "NAME/header.h" exports a folder that holds one
# link, NAME, to its own source folder: its users see its headers by that name and nothing else
# of src/ (scripts/include-graph.py resolves the name the same way).
function(qorlum_export_as target name)
  set(exported ${CMAKE_CURRENT_BINARY_DIR}/exported)
  file(MAKE_DIRECTORY ${exported})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${exported}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${exported})
endfunction()
