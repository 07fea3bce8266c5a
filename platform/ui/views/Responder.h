#pragma once

#include <memory>

#include "platform/ui/views/Touch.h"

namespace platform {

// Something that can handle touches. A responder that does not handle a touch phase passes
// it on to its next responder: a view to its controller (when it is a controller's view) or
// else to its superview, a controller to its view's superview. The chain ends at the window.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
};

} // namespace platform
