# Storage: the SQLite helper, the localStorage stores and sessionStorage, indexedDB over SQLite
# and its script class, the file-system API and its script object. SQLite is opened with dlopen on
# first use (SqliteLibrary), not linked: only its header is used here, so that a game that stores
# nothing never loads it.
vesko_add_library(vesko_storage
  SOURCES
    rt2/script/bindings/storage/FileSystemBinding.cpp
    rt2/script/bindings/storage/IndexedDBBinding.cpp
    rt2/storage/ChunkPool.cpp
    rt2/storage/ClonePacking.cpp
    rt2/storage/ConnectionThread.cpp
    rt2/storage/FileSystem.cpp
    rt2/storage/FsOperations.cpp
    rt2/storage/FsTask.cpp
    rt2/storage/FsTransfers.cpp
    rt2/storage/IndexedDB.cpp
    rt2/storage/LocalStorage.cpp
    rt2/storage/SqliteHelper.cpp
    rt2/storage/SqliteLibrary.cpp
    rt2/storage/SqliteStatements.cpp
    rt2/storage/SqliteStorage.cpp
    rt2/storage/StorageEnvironment.cpp
    rt2/storage/StorageManager.cpp
  DEPS
    vesko_script
    vesko_net
    vesko_core
    vesko_platform)

vesko_add_tests(vesko_storage_tests
  SOURCES
    tests/rt2/core/FileTestSupport.cpp
    tests/rt2/storage/ChunkPoolTest.cpp
    tests/rt2/storage/FileSystemTest.cpp
    tests/rt2/storage/SqliteHelperTest.cpp
    tests/rt2/storage/StorageManagerTest.cpp
  DEPS
    PkgConfig::MINIZIP
    vesko_storage
    vesko_test_script
    PkgConfig::SQLITE)
