# Windows: the DLLs a program of this build needs beyond the system's, copied beside the
# programs in bin/ and installed with them. FFmpeg's DLLs come from the prefix its
# pkg-config files name; the compiler's runtime (libstdc++, libgcc, winpthread) from the
# compiler. The modules and programs link that runtime as DLLs: one copy of the C++
# runtime per process, shared by the host and every module, as the contract's
# standard-library types need.
file(GLOB MOX_RUNTIME_DLLS "${FFMPEG_libavcodec_PREFIX}/bin/*.dll")
if(NOT MOX_RUNTIME_DLLS)
  message(FATAL_ERROR "no FFmpeg DLLs in ${FFMPEG_libavcodec_PREFIX}/bin")
endif()
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "the compiler's ${dll} was not found")
  endif()
  list(APPEND MOX_RUNTIME_DLLS "${path}")
endforeach()
file(COPY ${MOX_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(FILES ${MOX_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
