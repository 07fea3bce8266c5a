/*
 * Keeps counted references to the WebGL textures bound on each unit of each GL state mirror, keyed
 * by the mirror's address. bindTextureObject grows the mirror's unit list on demand, swaps the new
 * reference in and records the name in the mirror. The release paths move references out of the
 * table before they drop, and lookups never add a mirror.
 */
#include "rt2/graphics/webgl/WebGLTextureBindings.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko {

namespace {

using UnitObjects = std::array<ObjectRef<WebGLTexture>, GLState::kTextureTargetCount>;

std::unordered_map<const GLState*, std::vector<UnitObjects>>& table()
{
    // Allocated once and never freed, so the map has no destructor to run at program exit.
    static auto* units = new std::unordered_map<const GLState*, std::vector<UnitObjects>>;
    return *units;
}

int targetIndex(GLenum target)
{
    // Cube faces fold into the cube map first; the result indexes a unit's UnitObjects, and -1
    // makes every caller ignore the target.
    switch (GLState::cubeFaceToCubeMap(target)) {
    case GL_TEXTURE_2D:
        return 0;
    case GL_TEXTURE_CUBE_MAP:
        return 1;
    case GL_TEXTURE_3D_TARGET:
        return 2;
    case GL_TEXTURE_2D_ARRAY_TARGET:
        return 3;
    default:
        return -1;
    }
}

} // namespace

void WebGLTextureBindings::bindTextureObject(GLenum target, WebGLTexture* texture)
{
    GLState* state = GLState::current();
    int index = targetIndex(target);
    if (!state || index < 0)
        return;
    int unit = state->activeUnit();
    auto& units = table()[state];
    // Sized to the mirror's unit count at once, or to one past the unit when that is larger: with
    // 16 units, binding on unit 3 makes 16 entries, binding on unit 20 makes 21.
    if (units.size() <= static_cast<size_t>(unit))
        units.resize(
            static_cast<size_t>(state->textureUnitCount() > unit ? state->textureUnitCount() : unit + 1));
    // Take the new reference before the old one goes: re-binding the same texture must not
    // free it on the way.
    ObjectRef<WebGLTexture> keep(texture);
    // After the swap `keep` holds the old reference, which drops only when `keep` leaves scope.
    std::swap(units[static_cast<size_t>(unit)][static_cast<size_t>(index)], keep);
    GLState::recordTextureBinding(GLState::cubeFaceToCubeMap(target), texture ? texture->name() : 0);
}

void WebGLTextureBindings::releaseTextureObject(WebGLTexture* texture)
{
    GLState* state = GLState::current();
    if (!state || !texture)
        return;
    auto found = table().find(state);
    if (found == table().end())
        return;
    // Moved out first: a released texture may run code that looks at this table.
    std::vector<ObjectRef<WebGLTexture>> dropped;
    for (auto& unit : found->second) {
        for (auto& slot : unit) {
            if (slot.get() == texture)
                dropped.push_back(std::move(slot));
        }
    }
}

WebGLTexture* WebGLTextureBindings::textureObject(int unit, GLenum target)
{
    GLState* state = GLState::current();
    int index = targetIndex(target);
    // A negative unit is refused before the size_t cast, which would turn it into a huge index.
    if (!state || index < 0 || unit < 0)
        return nullptr;
    auto found = table().find(state);
    if (found == table().end() || found->second.size() <= static_cast<size_t>(unit))
        return nullptr;
    return found->second[static_cast<size_t>(unit)][static_cast<size_t>(index)].get();
}

void WebGLTextureBindings::forgetState(const GLState* state)
{
    auto found = table().find(state);
    if (found == table().end())
        return;
    std::vector<UnitObjects> dropped = std::move(found->second);
    table().erase(found);
}

size_t WebGLTextureBindings::stateCount()
{
    return table().size();
}

} // namespace vesko
