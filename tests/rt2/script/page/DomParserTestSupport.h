#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/bindings/page/DomBindings.h"
#include "rt2/script/page/DomParser.h"
#include "rt2/script/page/DomParserDelegate.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko::test {

// A page parser over the real script engine. External scripts are served from `files`, and
// their downloads end only when a test says so (finish / fail), so every ordering can be set up.
// Scripts record what ran in the global array `order`.
class PageParserTest : public ScriptTestEngine {
protected:
    class Delegate : public DomParserDelegate {
    public:
        void loadScript(const std::string& url, std::unique_ptr<ScriptLoadCallback> callback) override
        {
            requested.push_back(url);
            if (answerAtOnce.count(url)) {
                if (answerAtOnce[url])
                    callback->onLoaded(url);
                else
                    callback->onError();
                return;
            }
            downloads[url] = std::move(callback);
        }
        void runScriptFile(const std::string& url) override
        {
            ran.push_back(url);
            engine->evaluateNoResult(files[url], url, 1);
        }
        void evaluateScript(std::string_view code, std::string_view sourceURL, int line) override
        {
            lines.push_back(line);
            engine->evaluateNoResult(code, sourceURL, line);
        }
        void onDocumentLoaded() override { ++documentsLoaded; }
        void logError(const char*, const char*) override { }

        ScriptEngine* engine { nullptr };
        std::map<std::string, std::string> files;
        // Scripts whose download ends inside loadScript: loaded (true) or failed (false).
        std::map<std::string, bool> answerAtOnce;
        std::map<std::string, std::unique_ptr<ScriptLoadCallback>> downloads;
        std::vector<std::string> requested;
        std::vector<std::string> ran;
        std::vector<int> lines;
        int documentsLoaded { 0 };
    };

    void SetUp() override
    {
        addDomBindingHooks();
        parser = ObjectRef<DomParser>::adopt(new DomParser(&delegate));
        domParser = parser.get();
        start();
        delegate.engine = &engine();
        eval("var order = []; var document = vesko_native.DomParser;");
    }

    void TearDown() override
    {
        stop();
        parser->destroy();
        parser = nullptr;
    }

    void load(const std::string& page, bool runnable = true)
    {
        if (runnable)
            parser->startScripts();
        parser->loadText("http://127.0.0.1/game/index.html", page);
    }

    // Ends the download of `url` as loaded, or as failed.
    void finish(const std::string& url) { take(url)->onLoaded(url); }
    void fail(const std::string& url) { take(url)->onError(); }
    std::unique_ptr<ScriptLoadCallback> take(const std::string& url)
    {
        auto it = delegate.downloads.find(url);
        if (it == delegate.downloads.end()) {
            ADD_FAILURE() << "no download of " << url;
            return std::make_unique<ScriptLoadCallback>(std::weak_ptr<DomParserState*>(), 0);
        }
        std::unique_ptr<ScriptLoadCallback> callback = std::move(it->second);
        delegate.downloads.erase(it);
        return callback;
    }

    std::string order() { return evalText("order.join(',')"); }
    DomParserState::Phase phase() { return parser->state()->phase(); }

    Delegate delegate;
    ObjectRef<DomParser> parser;
};

} // namespace vesko::test
