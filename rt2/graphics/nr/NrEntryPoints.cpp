/*
 * Forwards each nr function of the native host interface to the matching NativeRender entry point,
 * which owns all renderer state. Only the initialisation callback is kept here, so call order
 * follows NativeRender: renders do nothing until init has made the renderer.
 */
#include "rt2/graphics/nr/NrEntryPoints.h"

#include "rt2/graphics/nr/NativeRender.h"

namespace vesko {

void NrEntryPoints::init()
{
    // Runs first so the callback sees the display list; a repeated call keeps the existing list,
    // yet the callback still runs each time.
    NativeRender::init();
    // An empty function, the default, is skipped.
    if (m_onInitialised)
        m_onInitialised();
}

void NrEntryPoints::setRenderMode(int mode)
{
    NativeRender::setRenderMode(mode);
}

void NrEntryPoints::resize(float width, float height)
{
    NativeRender::resize(width, height);
}

void NrEntryPoints::update(const int32_t* commands, size_t count)
{
    NativeRender::update(commands, count);
}

void NrEntryPoints::updateCallbackList(float dt)
{
    NativeRender::updateCallbackList(dt);
}

void NrEntryPoints::customRender()
{
    NativeRender::customRender();
}

void NrEntryPoints::renderDisplayObject(int id, float a, bool flag, float b, float c, float, float)
{
    // The two trailing floats are dropped; with flag false, b and c go unused and the node's
    // bounds are measured afresh.
    NativeRender::renderDisplayObject(id, a, flag, b, c);
}

void NrEntryPoints::renderDisplayObject2(int id, float x, float y, bool)
{
    // The trailing flag is unused; the node is drawn at scale 1, moved by (x, y).
    NativeRender::renderDisplayObject2(id, x, y);
}

void NrEntryPoints::sendTextFieldData(int id, std::string_view text)
{
    NativeRender::sendTextFieldData(id, text);
}

std::string NrEntryPoints::localToGlobal(int id, float x, float y)
{
    return NativeRender::localToGlobal(id, x, y);
}

std::string NrEntryPoints::globalToLocal(int id, float x, float y)
{
    return NativeRender::globalToLocal(id, x, y);
}

void NrEntryPoints::getPixels(int x, int y, int width, int height, uint8_t* target, size_t targetSize)
{
    NativeRender::getPixels(x, y, width, height, target, targetSize);
}

void NrEntryPoints::activeBuffer(int id, int width, int height)
{
    NativeRender::activeBuffer(id, width, height);
}

void NrEntryPoints::setCustomFont(std::string_view name, std::string_view path)
{
    NativeRender::setCustomFont(name, path);
}

double NrEntryPoints::getTextFieldWidth(int id)
{
    return NativeRender::getTextFieldWidth(id);
}

double NrEntryPoints::getTextFieldHeight(int id)
{
    return NativeRender::getTextFieldHeight(id);
}

double NrEntryPoints::getTextWidth(int id)
{
    return NativeRender::getTextWidth(id);
}

double NrEntryPoints::getTextHeight(int id)
{
    return NativeRender::getTextHeight(id);
}

} // namespace vesko
