# The shell's pure parts link the shell library, which exists only where GTK
# and WebKit were found.
if(TARGET tolvia_shell)
  target_link_libraries(test_${suite} PRIVATE tolvia_shell)
else()
  set_target_properties(test_${suite} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  set(suite_discovered TRUE)
endif()
