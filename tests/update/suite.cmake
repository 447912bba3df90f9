# The release setup's own test reads the configured endpoint and key.
target_link_libraries(test_${suite} PRIVATE tolvia_release_setup)
# A build of the program for the program tests whose update service asks a
# test server on 127.0.0.1:47829 and checks packages against a key and an
# authority made when the build is first configured (in build/update-variant).
# The shipped program has no such settings.
if(TARGET tolvia_shell)
  find_program(MINISIGN minisign)
  find_program(OPENSSL openssl)
  set(variant_keys ${CMAKE_BINARY_DIR}/update-variant)
  if(MINISIGN AND OPENSSL AND NOT EXISTS ${variant_keys}/pubkey.b64)
    execute_process(COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/update/make_release_keys.sh ${variant_keys})
  endif()
  if(EXISTS ${variant_keys}/pubkey.b64)
    file(READ ${variant_keys}/pubkey.b64 variant_pubkey)
    add_executable(tolvia_update_variant ${CMAKE_SOURCE_DIR}/src/app/main.cpp
      ${CMAKE_SOURCE_DIR}/src/shell/release_setup.cpp)
    target_compile_definitions(tolvia_update_variant PRIVATE
      "TOLVIA_UPDATE_ENDPOINT=\"https://127.0.0.1:47829/latest.json\""
      "TOLVIA_UPDATE_PUBKEY=\"${variant_pubkey}\""
      "TOLVIA_UPDATE_CA_FILE=\"${variant_keys}/ca.pem\"")
    target_link_libraries(tolvia_update_variant PRIVATE tolvia_shell)
    set_target_properties(tolvia_update_variant PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
endif()
