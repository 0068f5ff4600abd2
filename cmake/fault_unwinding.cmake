# A hardware fault inside the plug-in is contained by throwing from the fault handler: the exception
# must unwind from the faulting instruction itself to the handler of the function it happened in
# (the settings walk keeps the pairs read before a fault; a fault in a drawing step ends that step
# alone). g++ does this with -fnon-call-exceptions. clang accepts the flag but does not treat a
# faulting instruction as a place an exception may come from, so such a fault ends the host in
# std::terminate. Configuration builds and runs a small program that faults inside a handler's
# reach, with the project's flags, and refuses a compiler with which the fault is not caught.
#
# The fuzz build (clang) is exempt: its targets do not fault on purpose and need no containment.
# PVW_REQUIRE_FAULT_CONTAINMENT=OFF lets any other build go on with a warning; its fault
# containment tests then end in std::terminate.
option(PVW_REQUIRE_FAULT_CONTAINMENT
       "Refuse a compiler with which a hardware fault cannot be caught where it happens" ON)

if(NOT CMAKE_CROSSCOMPILING)
  try_run(pvw_fault_probe_ran pvw_fault_probe_built ${CMAKE_BINARY_DIR}/fault-unwind-probe
          ${CMAKE_CURRENT_LIST_DIR}/fault_unwind_probe.cpp
          COMPILE_DEFINITIONS -O2 ${PVW_FAULT_UNWIND_FLAGS}
          COMPILE_OUTPUT_VARIABLE pvw_fault_probe_compile_output
          RUN_OUTPUT_VARIABLE pvw_fault_probe_run_output)
  if(pvw_fault_probe_built AND pvw_fault_probe_ran EQUAL 0)
    message(STATUS "Hardware faults are caught where they happen with ${CMAKE_CXX_COMPILER_ID}")
  else()
    if(NOT pvw_fault_probe_built)
      set(pvw_fault_probe_why "the probe did not build:\n${pvw_fault_probe_compile_output}")
    else()
      string(STRIP "${pvw_fault_probe_run_output}" pvw_fault_probe_run_output)
      set(pvw_fault_probe_why
          "a fault inside a try block was not caught there (${pvw_fault_probe_run_output})")
    endif()
    string(CONCAT pvw_fault_probe_message
           "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} cannot build the plug-in's "
           "fault containment: ${pvw_fault_probe_why}. A fault inside the plug-in (a host string "
           "running into an unreadable page, say) would end the host in std::terminate. "
           "Build with g++ (-fnon-call-exceptions makes a faulting instruction throw), or pass "
           "-DPVW_REQUIRE_FAULT_CONTAINMENT=OFF to build without containment.")
    if(PVW_FUZZ)
      message(STATUS "No fault containment with ${CMAKE_CXX_COMPILER_ID}; the fuzz targets need none")
    elseif(PVW_REQUIRE_FAULT_CONTAINMENT)
      message(FATAL_ERROR "${pvw_fault_probe_message}")
    else()
      message(WARNING "${pvw_fault_probe_message}")
    endif()
  endif()
endif()
