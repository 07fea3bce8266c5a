#pragma once

#include <functional>

#include "rt2/script/bindings/native/VeskoNativeHost.h"

namespace vesko {

// vesko_native's nr functions as they reach the native renderer's entry points. `onInitialised`
// runs after nrInit made the display list (the runtime marks its context).
class NrEntryPoints : public VeskoNativeRenderer {
public:
    explicit NrEntryPoints(std::function<void()> onInitialised = nullptr)
        : m_onInitialised(std::move(onInitialised))
    {
    }

    void init() override;
    void setRenderMode(int mode) override;
    void resize(float width, float height) override;
    void update(const int32_t* commands, size_t count) override;
    void updateCallbackList(float dt) override;
    void customRender() override;
    // a: the scale; flag: use the offset (b, c); d and e are accepted and ignored.
    void renderDisplayObject(int id, float a, bool flag, float b, float c, float d, float e) override;
    void renderDisplayObject2(int id, float x, float y, bool flag) override;
    void sendTextFieldData(int id, std::string_view text) override;
    std::string localToGlobal(int id, float x, float y) override;
    std::string globalToLocal(int id, float x, float y) override;
    void getPixels(int x, int y, int width, int height, uint8_t* target, size_t targetSize) override;
    void activeBuffer(int id, int width, int height) override;
    void setCustomFont(std::string_view name, std::string_view path) override;
    double getTextFieldWidth(int id) override;
    double getTextFieldHeight(int id) override;
    double getTextWidth(int id) override;
    double getTextHeight(int id) override;

private:
    std::function<void()> m_onInitialised;
};

} // namespace vesko
