# Script engine: the core object model, the JavaScriptCore layer, the value layer, marshalling
# and the binding conventions.
vesko_add_library(vesko_script
  SOURCES
    rt2/core/object/CoreObject.cpp
    rt2/core/object/ListenerList.cpp
    rt2/core/object/ScriptHandle.cpp
    rt2/core/object/ScriptValue.cpp
    rt2/script/AtomicsWaitAsync.cpp
    rt2/script/BindingRegistry.cpp
    rt2/script/EngineLibrary.cpp
    rt2/script/EngineRunLoop.cpp
    rt2/script/InternedNames.cpp
    rt2/script/ScriptCallGuard.cpp
    rt2/script/ScriptCalls.cpp
    rt2/script/ScriptConsole.cpp
    rt2/script/ScriptCrypto.cpp
    rt2/script/ScriptEngine.cpp
    rt2/script/ScriptHandles.cpp
    rt2/script/ScriptString.cpp
    rt2/script/ScriptValueConversion.cpp
    rt2/script/ScriptWrappers.cpp
    rt2/script/TypedArrayViews.cpp
    rt2/script/ValueRef.cpp
    rt2/script/WasmSlicedCompile.cpp
    rt2/script/bindings/BindingUtils.cpp
  DEPS
    vesko_core
    PkgConfig::JSC)

# JavaScriptCore calls inline standard-library templates (such as shared_ptr's release) that the
# dynamic linker would otherwise bind to the sanitized copies exported from our static libraries,
# whose vptr check then fails on the library's own objects. Keep the archives' symbols private to
# every executable that links the engine, and skip the vptr check in the engine layer itself.
# Fuzz builds are the exception: clang links its sanitizer runtime as an archive, whose allocator
# must stay visible to the shared libraries (hidden, libstdc++ allocates with malloc and the
# sanitizer frees), and their vptr check is off already.
if(NOT VESKO_FUZZ)
  target_link_options(vesko_script INTERFACE -Wl,--exclude-libs,ALL)
endif()
if(VESKO_SANITIZE)
  target_compile_options(vesko_script PUBLIC -fno-sanitize=vptr)
endif()

if(VESKO_BUILD_TESTS)
  # Script-engine fixture for the tests of this and later libraries.
  add_library(vesko_test_script STATIC
    tests/support/script/EngineStatics.cpp
    tests/support/script/FullCollection.cpp
    tests/support/script/ScriptTestEngine.cpp
    tests/support/script/TestBindings.cpp)
  target_link_libraries(vesko_test_script PUBLIC vesko_options vesko_script vesko_test_support GTest::gtest)
endif()

vesko_add_tests(vesko_script_tests
  SOURCES
    tests/rt2/core/object/CoreObjectTest.cpp
    tests/rt2/core/object/ListenerListTest.cpp
    tests/rt2/core/object/ScriptValueTest.cpp
    tests/rt2/script/bindings/BindingUtilsTest.cpp
    tests/rt2/script/LeakReportTest.cpp
    tests/rt2/script/MarshallingTest.cpp
    tests/rt2/script/ScriptCallGuardTest.cpp
    tests/rt2/script/ScriptEngineTest.cpp
    tests/rt2/script/TypedArrayViewsTest.cpp
    tests/rt2/script/ValueRefTest.cpp
  DEPS
    vesko_script
    vesko_test_script)

vesko_add_bench(vesko_script_bench
  SOURCES
    bench/script_bench.cpp
  DEPS
    vesko_script)
