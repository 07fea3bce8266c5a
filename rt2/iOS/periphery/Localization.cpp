#include "rt2/iOS/periphery/Localization.h"

#include <array>
#include <map>
#include <utility>

#include "platform/foundation/UserDefaults.h"

namespace {

// The localisation folders that the platform's UI framework ships, with its Localizable
// table's words that the runtime uses.
using Table = std::map<std::string, std::string, std::less<>>;

const std::map<std::string, Table, std::less<>>& uiFrameworkFolders()
{
    static const std::map<std::string, Table, std::less<>> folders {
        { "English", { { "Cancel", "Cancel" } } },
        { "French", { { "Cancel", "Annuler" } } },
        { "German", { { "Cancel", "Abbrechen" } } },
        { "Italian", { { "Cancel", "Annulla" } } },
        { "Japanese", { { "Cancel", "キャンセル" } } },
        { "Spanish", { { "Cancel", "Cancelar" } } },
        { "zh_CN", { { "Cancel", "取消" } } },
        { "zh_TW", { { "Cancel", "取消" } } },
    };
    return folders;
}

std::string firstPreferredLanguage()
{
    platform::JsonValue languages
        = platform::UserDefaults::standard().object(platform::UserDefaults::kAppleLanguages);
    const platform::JsonValue& first = languages[size_t { 0 }];
    return first.isString() ? first.asString() : std::string();
}

} // namespace

std::string sys_localizationFolderForLanguage(std::string_view languageCode)
{
    // Substring tests in this order: "zh-Hans" before "zh-Hant", and "en" wins over any code
    // that merely contains it.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kFolders { {
        { "zh-Hans", "zh_CN" },
        { "en", "English" },
        { "fr", "French" },
        { "zh-Hant", "zh_TW" },
        { "ja", "Japanese" },
        { "es", "Spanish" },
        { "it", "Italian" },
        { "de", "German" },
    } };
    for (const auto& [code, folder] : kFolders) {
        if (languageCode.find(code) != std::string_view::npos)
            return std::string(folder);
    }
    return std::string(languageCode);
}

std::string sys_localizedUIKitString(const std::string& key)
{
    std::string folder = sys_localizationFolderForLanguage(firstPreferredLanguage());
    auto found = uiFrameworkFolders().find(folder);
    if (found == uiFrameworkFolders().end())
        return key;
    auto word = found->second.find(key);
    // A word the table lacks reads as the key itself, as the framework's lookup answers it.
    return word == found->second.end() ? key : word->second;
}
