#pragma once

#include <optional>
#include <string>

#include "rt2/core/object/CoreObject.h"

namespace vesko {

class GLContextUser;

// What a canvas element needs of its rendering context. The contexts themselves (2D, WebGL)
// live in the graphics libraries above the page; they implement this interface, so the page
// reaches them without knowing their classes. Counted like every script-visible object.
class CanvasContext : public CoreObject {
public:
    // The numbers are the ones the page's script passes to getContext.
    enum class Type : int { Canvas2D = 0, WebGL = 1, WebGL2 = 2 };
    // The type a script's number names; nothing for numbers that name no context.
    static std::optional<Type> typeFromNumber(int number)
    {
        if (number == int(Type::Canvas2D) || number == int(Type::WebGL) || number == int(Type::WebGL2))
            return Type(number);
        return std::nullopt;
    }

    virtual Type type() const = 0;
    virtual void resize(int width, int height) = 0;
    // The pixels as "data:image/png;base64,..." text.
    virtual std::string toDataURL() = 0;
    // The pixels as "data:image/jpeg;base64,..." text at the quality 0..1 (anything else: the
    // default), alpha composed onto black; empty when the context gives no JPEG (a PNG is given
    // instead).
    virtual std::string toJpegDataURL(float quality)
    {
        (void)quality;
        return {};
    }
    // The context as the main GL context draws it.
    virtual GLContextUser* glContextUser() = 0;
    // Called by the present of the main canvas before the main GL context draws this context's
    // frame: a context that draws offscreen hands its finished frame over here.
    virtual void prepareForPresent() { }

    // The canvas that asked for this context owns it from now on (HTMLCanvasElement::getContext
    // calls it): the context lets go of its own counted hold on the canvas, so that the pair is no
    // cycle and both die once the page lets go of them.
    virtual void ownedByCanvas() = 0;
    // The owning canvas is going: the context no longer points at it.
    virtual void canvasGone() = 0;
    // The canvas's document went (a torn-down frame's): the context lets go of what it holds
    // outside the script heap (its drawing buffer and GL objects) now rather than with its last
    // wrapper, and is lost for good.
    virtual void documentGone() { }
};

} // namespace vesko
