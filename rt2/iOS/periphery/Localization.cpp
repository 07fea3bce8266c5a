/*
 * Translates a few UI words into the user's first preferred language. The language code from user
 * defaults is mapped to a folder name by ordered substring tests, and that folder selects a
 * built-in word table. Unknown folders and unknown words both fall back to the key.
 */
#include "rt2/iOS/periphery/Localization.h"

#include <array>
#include <map>
#include <utility>

#include "platform/foundation/UserDefaults.h"

namespace {

// The localisation folders that the platform's UI framework ships, with its Localizable
// table's words that the runtime uses: the alert's button and the keyboard bar's confirm
// titles.
using Table = std::map<std::string, std::string, std::less<>>;

const std::map<std::string, Table, std::less<>>& uiFrameworkFolders()
{
    // Built once on first use and never changed; keyed by the folder names that
    // sys_localizationFolderForLanguage returns.
    static const std::map<std::string, Table, std::less<>> folders {
        { "English",
            { { "Cancel", "Cancel" }, { "Done", "Done" }, { "Next", "Next" }, { "Search", "Search" },
                { "Go", "Go" }, { "Send", "Send" } } },
        { "French",
            { { "Cancel", "Annuler" }, { "Done", "Terminé" }, { "Next", "Suivant" },
                { "Search", "Rechercher" }, { "Go", "Aller" }, { "Send", "Envoyer" } } },
        { "German",
            { { "Cancel", "Abbrechen" }, { "Done", "Fertig" }, { "Next", "Weiter" }, { "Search", "Suchen" },
                { "Go", "Öffnen" }, { "Send", "Senden" } } },
        { "Italian",
            { { "Cancel", "Annulla" }, { "Done", "Fine" }, { "Next", "Avanti" }, { "Search", "Cerca" },
                { "Go", "Vai" }, { "Send", "Invia" } } },
        { "Japanese",
            { { "Cancel", "キャンセル" }, { "Done", "完了" }, { "Next", "次へ" }, { "Search", "検索" },
                { "Go", "開く" }, { "Send", "送信" } } },
        { "Spanish",
            { { "Cancel", "Cancelar" }, { "Done", "Listo" }, { "Next", "Siguiente" }, { "Search", "Buscar" },
                { "Go", "Ir" }, { "Send", "Enviar" } } },
        { "zh_CN",
            { { "Cancel", "取消" }, { "Done", "完成" }, { "Next", "下一项" }, { "Search", "搜索" },
                { "Go", "前往" }, { "Send", "发送" } } },
        { "zh_TW",
            { { "Cancel", "取消" }, { "Done", "完成" }, { "Next", "下一項" }, { "Search", "搜尋" },
                { "Go", "前往" }, { "Send", "傳送" } } },
    };
    return folders;
}

std::string firstPreferredLanguage()
{
    // The system's ordered list of preferred languages, read from the standard user defaults.
    platform::JsonValue languages
        = platform::UserDefaults::standard().object(platform::UserDefaults::kAppleLanguages);
    const platform::JsonValue& first = languages[size_t { 0 }];
    // Only a string first entry counts; anything else yields a code that matches no folder, so
    // lookups return their keys.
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
    // Example: "zh-Hant-HK" fails "zh-Hans" and "en", then matches "zh-Hant" for "zh_TW"; "pt-BR"
    // matches nothing and comes back as "pt-BR".
    for (const auto& [code, folder] : kFolders) {
        if (languageCode.find(code) != std::string_view::npos)
            return std::string(folder);
    }
    return std::string(languageCode);
}

std::string sys_localizedUIKitString(const std::string& key)
{
    // The preference is read on every call; nothing is cached here.
    std::string folder = sys_localizationFolderForLanguage(firstPreferredLanguage());
    auto found = uiFrameworkFolders().find(folder);
    // A folder with no table, such as "pt-BR", returns the key unchanged.
    if (found == uiFrameworkFolders().end())
        return key;
    auto word = found->second.find(key);
    // A word the table lacks reads as the key itself, as the framework's lookup answers it.
    return word == found->second.end() ? key : word->second;
}
