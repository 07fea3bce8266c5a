# Runtime core: utilities, logging, tasks, files, packages, object model.
vesko_add_library(vesko_core
  SOURCES
    rt2/core/Log.cpp
  DEPS
    vesko_platform)

vesko_add_tests(vesko_core_tests
  SOURCES
    tests/rt2/core/LogTest.cpp
  DEPS
    vesko_core)
