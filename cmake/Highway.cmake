# Highway is used as headers only, for the one instruction set that the compiler targets.

find_path(HIGHWAY_INCLUDE_DIR hwy/highway.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# A cross compiler must not see the host's other headers, so it gets a folder with hwy/ alone.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/highway)
file(CREATE_LINK ${HIGHWAY_INCLUDE_DIR}/hwy ${PROJECT_BINARY_DIR}/highway/hwy SYMBOLIC)

target_include_directories(quietframe_options SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/highway)
target_compile_definitions(quietframe_options INTERFACE
  HWY_COMPILE_ONLY_STATIC
  HWY_DISABLE_PCLMUL_AES) # or x86-64-v2 and -v3, which lack them, fall back to SSSE3

# Under Clang's sanitizers Highway turns its assertions on, and those report through its library.
if(QUIETFRAME_SANITIZERS AND CMAKE_CXX_COMPILER_ID MATCHES Clang)
  target_link_libraries(quietframe_options INTERFACE hwy)
endif()
