#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <string>

#include "rt2/core/object/CoreObject.h"

namespace vesko::test {

// Native classes for tests of the binding conventions:
// - TestWidget (constructible from scripts): sum3(a, b, c); describe(text, number, int, bool,
//   widget) returning the arguments as read, joined by "|"; self(); peer() / setPeer(widget);
//   the value "size" (get, set).
// - TestNode (native only) and TestLeaf (derived from TestNode): name() and the value "label".
class TestWidget : public CoreObject {
public:
    explicit TestWidget(bool* destroyed = nullptr)
        : m_destroyed(destroyed)
    {
        ++s_live;
    }
    ~TestWidget() override;
    void createScriptObject(JSContextRef context) override;

    int size { 0 };
    TestWidget* peer { nullptr }; // not counted
    static inline int s_live = 0;

private:
    bool* m_destroyed;
};

class TestNode : public CoreObject {
public:
    explicit TestNode(std::string label)
        : label(std::move(label))
    {
    }
    void createScriptObject(JSContextRef context) override;
    std::string label;
};

class TestLeaf : public TestNode {
public:
    using TestNode::TestNode;
    void createScriptObject(JSContextRef context) override;
};

// Registers the three classes on `target` (in that order; TestNode before TestLeaf).
void registerTestBindings(JSContextRef context, JSObjectRef target);
// Adds registerTestBindings to the binding registry under "test.bindings".
void addTestBindingHook();

JSClassRef testWidgetClass();
JSClassRef testNodeClass();
JSClassRef testLeafClass();

} // namespace vesko::test
