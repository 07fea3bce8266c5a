#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class KeychainStatus {
    Success,
    ItemNotFound,
    DuplicateItem,
    BadParameter, // an empty service or account
    IoError, // the store could not be read or written (logged)
};

// The secure item store: generic-password items found by service and account, each holding a
// value of bytes. Items live in one file (mode 0600) inside a folder of their own (mode 0700)
// that is kept apart from the app's home, so that they outlive the app's data: wiping the
// Documents and Library folders, as a reinstall does, leaves them in place.
//
// The folder comes from setDirectory(), else $VESKO_KEYCHAIN_DIR, else
// $XDG_DATA_HOME/vesko/keychain, else $HOME/.local/share/vesko/keychain. Every operation reads
// the file afresh and writes it atomically, so several processes see each other's items. Any
// thread.
class Keychain {
public:
    static constexpr const char* kFileName = "items.json";
    // The only accessibility this store offers: readable after the first unlock.
    static constexpr const char* kAccessibleAfterFirstUnlock = "afterFirstUnlock";

    // Tests and hosts point the store at a folder; an empty path returns to the default.
    static void setDirectory(std::string path);
    static std::string directory();
    static std::string filePath();

    // Adds an item; DuplicateItem when one with the same service and account exists.
    static KeychainStatus add(std::string_view service, std::string_view account, std::string_view value);
    // The value of the matching item, or nullopt with the reason in status.
    static std::optional<std::string> copy(
        std::string_view service, std::string_view account, KeychainStatus* status = nullptr);
    // Removes the matching item; ItemNotFound when there was none.
    static KeychainStatus remove(std::string_view service, std::string_view account);
};

} // namespace platform
