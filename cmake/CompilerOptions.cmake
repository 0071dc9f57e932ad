# quietframe_options: how every source of the project is compiled, tests and benchmarks included.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(portable_flags -march=x86-64-v2)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(portable_flags -march=armv8-a+crypto) # Highway's NEON target asks for it
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(portable_flags "-march=armv7-a -mfpu=neon")
endif()
set(QUIETFRAME_ARCH_FLAGS "${portable_flags}" CACHE STRING
    "The instruction set to compile for: compiler flags, separated by spaces")
separate_arguments(arch_flags UNIX_COMMAND "${QUIETFRAME_ARCH_FLAGS}")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  # x86 goes up to AVX2 whatever the flags allow, so that its vector code is the one that the tests
  # run on every x86 processor. Turning off AVX-512's foundation turns off the rest of it, for
  # Highway too.
  list(APPEND arch_flags -mno-avx512f)
endif()

add_library(quietframe_options INTERFACE)
target_include_directories(quietframe_options INTERFACE
  ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_compile_options(quietframe_options INTERFACE
  ${arch_flags}
  -ffp-contract=off # a fused multiply-add would give other bytes on other processors
  -Wall -Wextra -Wshadow -Wvla -Wno-psabi
  $<$<BOOL:${QUIETFRAME_WERROR}>:-Werror>)

if(QUIETFRAME_SANITIZERS)
  target_compile_options(quietframe_options INTERFACE
    -fsanitize=${QUIETFRAME_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(quietframe_options INTERFACE -fsanitize=${QUIETFRAME_SANITIZERS})
endif()
